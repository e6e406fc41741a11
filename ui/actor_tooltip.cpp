/*
 * Plays the tutorial as lessons picked by the step number in the save. The idle trigger fires when
 * that step differs from the one last handled, and the idle body looks up the step's lesson, runs
 * it on the actor's layer and waits for it. Lessons use the actor's tools to show the hero bubble,
 * tooltip box and tap cursor, and its wait operations to pause; each wait notes itself in
 * waitsFor, which the state dump reports. Static initialisers hook the tutorial into the spins and
 * the dump, and both find the actor through the pointer that Setup stores in IDentity.
 */
#include "ui/actor_tooltip.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/const_tooltips.h"
#include "app/identity.h"
#include "app/localization.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "islands/house_tables.h"
#include "slots/slot_hooks.h"

TARVELLE_REGISTER_COMPONENT(ActorTooltip);

namespace {
// The lesson up now plays the main machine's spins.
const bool lessonSpins = [] {
  // The hooks are set during static initialisation, before an actor exists, so each looks the
  // actor up when called. Without one they answer false, three green slots, zero coins and an
  // empty handle.
  SpinLesson::up = [] { return IDentity::actorTooltip.Get() != nullptr; };
  SpinLesson::stopLine = [] {
    const ActorTooltip* t = IDentity::actorTooltip.Get();
    return t ? std::vector<Enums::TypeSlot>(t->arrWinLineSet.begin(), t->arrWinLineSet.end())
             : std::vector<Enums::TypeSlot>(3, Enums::TypeSlot::slotGreen);
  };
  SpinLesson::coins = [] {
    const ActorTooltip* t = IDentity::actorTooltip.Get();
    return t ? static_cast<int32_t>(t->coinNum) : 0;
  };
  SpinLesson::reward = [] {
    ActorTooltip* t = IDentity::actorTooltip.Get();
    return t ? t->CorFunc() : engine::RoutineHandle{};
  };
  return true;
}();
}  // namespace

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorTooltip>;

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }
int Step() { return Game().tooltipStep; }

std::string Localized(const std::string& term) {
  auto text = localization::LocalizationPackage::Get().GetTranslation(term);
  // A term without a translation is shown as it is, so the text is not blank.
  return text ? *text : term;
}

Vec3 PositionOf(Entity e) {
  GameObject* o = engine::ObjectOf(e);
  return o ? o->Position() : Vec3{};
}

// Takes the handle by reference and clears it even when its object is already gone. Callbacks that
// hold a const copy pass a local variable instead.
void Release(Entity& e) {
  if (GameObject* o = engine::ObjectOf(e)) engine::SceneManager::Get().Destroy(o);
  e = {};
}

// The caller owns the flag, so each message has its own "once"; returns true for the call that
// logged.
bool LogOnce(bool& done, const char* what) {
  if (done) return false;
  done = true;
  engine::Log().warn("tutorial: {}", what);
  return true;
}

std::string CurrentScene() {
  ActorApp* app = ActorApp::single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app ? app->curScene : std::string();
}

// Starts a straight move whose callback runs once (a finished move keeps calling back).
void MoveOnce(Entity e, Vec3 to, float time, TypeTween curve, std::function<void()> then) {
  // On the heap and shared, since the callback outlives this call and its copies must see the same
  // flag.
  auto done = std::make_shared<bool>(false);
  U::SetMoveBezierLine(e, {PositionOf(e), to}, time, false, curve, [done, then = std::move(then)] {
    if (*done) return;
    *done = true;
    if (then) then();
  });
}

void StopMove(Entity e) {
  auto& w = engine::World::Get();
  // Removing the component also ends the repeated callbacks of a finished move. The entity may
  // have died before the last callback, hence the alive check first.
  if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
}

Routine PlayLater(double seconds, NameClip clip) {
  co_await WaitSeconds{seconds};
  engine::Broadcast(SignalSoundPlay{clip});
}

// Tappable things a cursor can point at.
bool IsButton(const GameObject& o) {
  return o.GetComponent<MonoMouseOnTriggerEnterButton>() || o.GetComponent<MonoMouseOnTriggerEnter>() ||
         o.GetComponent<MonoTriggerUI_TapToImage_OnLayer>() || o.GetComponent<MonoTriggerUI_TapToImage>() ||
         o.GetComponent<MonoOnTriggerEnter>();
}

// The world rectangle of an object, given by its corner and size. A collider wins over a sprite:
// centre x 100 with extent 20 gives x 80 and width 40. With neither, the rectangle is empty.
engine::Rect AreaOf(const GameObject& o) {
  if (auto* c = o.GetComponent<engine::BoxCollider2D>()) {
    engine::Bounds b = c->WorldBounds();
    return {b.center.x - b.extents.x, b.center.y - b.extents.y, 2 * b.extents.x, 2 * b.extents.y};
  }
  if (auto* s = o.GetComponent<engine::Sprite>()) {
    Vec3 p = o.Position();
    Vec3 k = o.LossyScale();
    // The absolute value keeps a mirrored sprite's size positive: width 50 at scale -2 gives 100.
    float w = s->size.x * std::abs(k.x), h = s->size.y * std::abs(k.y);
    return {p.x - w / 2, p.y - h / 2, w, h};
  }
  return {};
}

nlohmann::ordered_json WaitJson(const TutorialWait& w, const ActorTooltip& a, double now) {
  switch (w.kind) {
    case TutorialWait::Kind::none:
      return nullptr;
    case TutorialWait::Kind::tap: {
      // With no cursor up, or nothing tappable under it, the tap is reported as one on the screen.
      std::string target = a.CursorTarget();
      return {{"tap", target.empty() ? nlohmann::ordered_json("screen") : nlohmann::ordered_json(target)}};
    }
    case TutorialWait::Kind::swipe:
      return {{"swipe", w.what}};
    case TutorialWait::Kind::inputLayer:
      return {{"inputLayer", w.what}};
    case TutorialWait::Kind::time:
      // until is an absolute time: 12.5 at time 10 reports 2.5 seconds left, and a time already
      // past reports 0.
      return {{"seconds", w.until > now ? w.until - now : 0.0}};
    case TutorialWait::Kind::press:
      return {{"press", w.what}};
    case TutorialWait::Kind::goal:
      return {{"goal", w.what}};
  }
  return nullptr;
}

nlohmann::ordered_json TutorialState() {
  if (ActorTooltip* a = IDentity::actorTooltip.Get()) return a->StateJson();
  nlohmann::ordered_json j;
  // The step is null while no save is loaded, which keeps it distinct from step 0.
  j["step"] = DataSaveGame::inst ? nlohmann::ordered_json(DataSaveGame::inst->tooltipStep) : nlohmann::ordered_json();
  j["present"] = false;
  return j;
}

// The comma expression registers the dump during static initialisation and gives the constant its
// value.
const bool stateRegistered = (engine::StateDump::Register("tutorial", TutorialState), true);

const char* SwipeName(TypeSwipe d) {
  // The order must match the values of TypeSwipe, as the enum is used as the index.
  static const char* const names[] = {"none", "up", "down", "left", "right"};
  const int i = static_cast<int>(d);
  return i >= 0 && i < 5 ? names[i] : "none";
}

}  // namespace

// ---- lessons -------------------------------------------------------------------

std::map<int, TutorialLesson>& TutorialLessons::ByStep() {
  // Built on first use, so static initialisers can fill the table whatever order they run in.
  static std::map<int, TutorialLesson> table;
  return table;
}

std::map<int, std::function<void()>>& TutorialLessons::OnStart() {
  static std::map<int, std::function<void()>> table;
  return table;
}

// Maps steps without a lesson to the next one in use: 21 and 22 give 23, and 24 gives the end of
// the first run. A step returned unchanged tells the caller to go on with it.
int TutorialLessons::NextUsedStep(int step) {
  if (step == 21 || step == 22) return 23;
  if (step == 24) return ConstTooltips::stepEndTolltipsStart;
  return step;
}

// ---- states --------------------------------------------------------------------

namespace {

// Stops a lesson started by a state body when that body is cut short or its
// actor goes away.
struct StopOnExit {
  engine::RoutineHandle h;
  // A coroutine's locals are destroyed with its frame, so dropping the outer routine stops the
  // inner one too. It also runs after a normal finish.
  ~StopOnExit() { h.Stop(); }
};

Routine StarterBody() {
  co_await WaitSeconds{0.5};
  co_await NextFrame{};
}

Routine IdleTrigger(ActorTooltip_Behaviour_idle* s, Entity e, EnumAI own) {
  co_await WaitUntil{[] { return Step() < ConstTooltips::stepFullEndEndTolltips; }};
  // IdleBody records the step it handled in curState, so a finished lesson does not start again
  // until the saved step changes.
  co_await WaitUntil{[s] { return s->curState != Step(); }};
  UtilsProcessor::EnableBehaviour(e, own);
  co_await NextFrame{};
}

// The lesson is taken by value because a routine made from a capturing lambda keeps using that
// lambda's captures, so it must live as long as the routine does.
Routine RunLesson(Self self, TutorialLesson lesson, std::string name) {
  ActorTooltip* a = self.Get();
  if (!a) co_return;
  a->lesson = name;
  StopOnExit running{a->layer->Run(lesson(*a))};
  co_await running.h;
  // The actor may have gone while the lesson ran. Otherwise the wait and the label are reset, so
  // the state dump stops reporting the finished lesson.
  if (ActorTooltip* b = self.Get()) {
    b->waitsFor = {};
    b->lesson = "idle";
  }
}

Routine IdleBody(ActorTooltip_Behaviour_idle* s, Self self) {
  const int step = Step();
  const int next = TutorialLessons::NextUsedStep(step);
  if (next != step) {
    // A step no lesson uses must not hold the first run below its end.
    engine::Log().info("tutorial: step {} has no lesson; on to step {}", step, next);
    // Recording the old step while the save gets the new one makes the trigger fire again: at step
    // 21, curState becomes 21 and the save 23, so the next pass handles 23.
    s->curState = step;
    Game().tooltipStep = next;
    co_await NextFrame{};
    co_return;
  }
  auto& table = TutorialLessons::ByStep();
  auto it = table.find(step);
  if (it == table.end() || !it->second) {
    // Not built (yet): the actor idles until the step changes and blocks nothing.
    s->curState = step;
    if (ActorTooltip* a = self.Get()) a->lesson = "idle";
    co_await NextFrame{};
    co_return;
  }
  TutorialLesson lesson = it->second;
  // The step's start hook runs before the wait for the loading screen, so its effect does not
  // depend on that screen being gone.
  if (auto first = TutorialLessons::OnStart().find(step); first != TutorialLessons::OnStart().end() && first->second)
    first->second();
  // The loading screen hands input to the game when it goes: a lesson that
  // set its layer before that would lose it.
  if (step != 0)
    co_await WaitUntil{[] {
      return IDentity::actorMouseController.Get() != nullptr && !engine::SceneManager::Get().Find("LayerLoadGame");
    }};
  // Set after the wait, so a body cut short while loading leaves the step unhandled and the
  // trigger can fire again. Set before the lesson, so a step the lesson saves differs from it and
  // leads to the next one.
  s->curState = step;
  // Starts empty so that the guard exists whether or not the actor is still there to run the
  // lesson.
  StopOnExit running{engine::RoutineHandle{}};
  if (ActorTooltip* a = self.Get()) running.h = a->layer->Run(RunLesson(self, lesson, "lesson " + std::to_string(step)));
  co_await running.h;
  co_await NextFrame{};
}

Routine ShopBody(Self self) {
  ActorTooltip* a = self.Get();
  // With no shop lesson set, the behaviour ends at once.
  if (!a || !TutorialLessons::shop) co_return;
  StopOnExit running{a->layer->Run(RunLesson(self, TutorialLessons::shop, "shop"))};
  co_await running.h;
}

}  // namespace

ActorTooltip_Behaviour_Starter::ActorTooltip_Behaviour_Starter(ActorTooltip* a) : GenericBeh(a) {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return StarterBody(); };
}

ActorTooltip_Behaviour_idle::ActorTooltip_Behaviour_idle(ActorTooltip* a) : GenericBeh(a) {
  name = EnumAI::idle;
  // Captures the behaviour rather than the actor, since curState lives in the behaviour.
  trigger = [this](Entity e, EnumAI own) { return IdleTrigger(this, e, own); };
  behaviour = [this](Entity e, Entity, BehAction) { return Run(e); };
}

Routine ActorTooltip_Behaviour_idle::Run(Entity) { return IdleBody(this, Self(actor)); }

ActorTooltip_Behaviour_shop::ActorTooltip_Behaviour_shop(ActorTooltip* a) : GenericBeh(a) {
  name = EnumAI::Tooltip_stepShop;
  // Read once, while the behaviour is built, so shopTrigger has to be set before the actor's
  // Setup. The shop lesson itself is looked up when the body runs.
  if (TutorialLessons::shopTrigger)
    trigger = [a](Entity e, EnumAI own) { return TutorialLessons::shopTrigger(*a, e, own); };
  behaviour = [a](Entity, Entity, BehAction) { return ShopBody(Self(a)); };
}

// ---- actor ---------------------------------------------------------------------

void ActorTooltip::Configure(const nlohmann::json& j) {
  coinNum = j.value("coinNum", coinNum);
  yHeroPos = j.value("yHeroPos", yHeroPos);
  // Only the names are kept here; Setup resolves them to colliders through the game object.
  colliderNames_[0] = j.value("collBild", std::string());
  colliderNames_[1] = j.value("collBildBoat", std::string());
  colliderNames_[2] = j.value("collBildButtonAttack", std::string());
}

void ActorTooltip::Setup() {
  // The base comes first because the behaviours below are added to cAI.
  ParentActorAI::Setup();
  single = this;
  IDentity::actorTooltip = this;
  // The order must match colliderNames_, since both are walked with the same index.
  engine::Ref<engine::BoxCollider2D>* colliders[] = {&collBild, &collBildBoat, &collBildButtonAttack};
  for (int i = 0; i < 3; ++i) {
    // An unset name means the scene has no such tap area and is passed over quietly; a name that
    // does not resolve is logged and leaves the reference empty.
    if (colliderNames_[i].empty()) continue;
    GameObject* o = viewholders::Resolve(gameObject, colliderNames_[i]);
    *colliders[i] = o ? o->GetComponent<engine::BoxCollider2D>() : nullptr;
    if (!*colliders[i]) engine::Log().warn("tutorial: tap area '{}' not found", colliderNames_[i]);
  }
  idle_ = std::make_shared<ActorTooltip_Behaviour_idle>(this);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorTooltip_Behaviour_Starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, idle_);
  shop_ = std::make_shared<ActorTooltip_Behaviour_shop>(this);
  UtilsProcessor::AddBehaviour(*cAI, shop_);
}

void ActorTooltip::HandleEnable() {
  ReceiveSignal<SignalOnTapScreen>([this](const SignalOnTapScreen&) {
    // The flag is only raised here; WaitForTap clears it and TapWait polls it.
    if (cAI) cAI->continue_ = true;
  });
}

void ActorTooltip::HandleDisable() { StopSignals(); }

// Returns null when the template is missing, so callers check the result before using it.
GameObject* ActorTooltip::Create(const char* templ, Vec3 at) {
  if (!engine::Assets::Exists("templates", templ)) {
    engine::Log().error("tutorial: template '{}' is missing", templ);
    return nullptr;
  }
  return engine::SceneManager::Get().Instantiate(templ, layer, at);
}

engine::RoutineHandle ActorTooltip::CorFunc() {
  static bool logged = false;
  // With no routine set, the caller gets an empty handle and the message is logged on the first
  // such call.
  if (corFunc) return corFunc();
  LogOnce(logged, "no reward routine set for the rigged spin; nothing paid");
  return {};
}

// ---- tools -----------------------------------------------------------------------

void ActorTooltip::CreateTextHero(int feeling, const std::string& term) {
  Release(entTextHero);  // a bubble left up by a lesson would stay forever
  // Created at the away position, from which the moves below bring it in.
  GameObject* o = Create("tooltipHeroNorm", {kHeroAway, yHeroPos, 0});
  if (!o) return;
  const Entity e = engine::EntityOf(o);
  entTextHero = e;
  if (auto* pics = o->GetComponentInChildren<MonoPictures>(true)) {
    // feeling is an index into the bubble's faces. One out of range is logged, and the bubble
    // still comes in with its text.
    if (feeling >= 0 && feeling < static_cast<int>(pics->sprites.size())) {
      if (engine::Sprite* s = pics->sprites[static_cast<size_t>(feeling)].Get()) s->visible = true;
    } else {
      engine::Log().warn("tutorial: hero feeling {} outside the bubble's {} faces", feeling, pics->sprites.size());
    }
  }
  if (auto* txt = o->GetComponentInChildren<MonoTxt>(true); txt && !txt->descriptions.empty())
    if (engine::TextMesh* t = txt->descriptions[0].Get()) t->text = Localized(term);
  // Runs beside the slide, so the sound's delay does not hold up the caller.
  layer->Run(PlayLater(kSoundDelay, NameClip::sound_table_wood));
  const float y = yHeroPos;
  // Three moves in a chain: in to the resting place, out to the bounce point and back, each
  // started by the end of the one before. The callbacks hold the entity and the height by value,
  // so they do not need the actor.
  MoveOnce(e, {kHeroAt, y, 0}, kHeroInTime, TypeTween::InCubic, [e, y] {
    MoveOnce(e, {kHeroBounce, y, 0}, kHeroBounceOutTime, TypeTween::OutCubic, [e, y] {
      MoveOnce(e, {kHeroAt, y, 0}, kHeroBounceBackTime, TypeTween::OutBounce, [e] { StopMove(e); });
    });
  });
}

void ActorTooltip::DellTextHero() {
  const Entity e = entTextHero;
  // The bubble leaves on its own; a new one may come in meanwhile.
  entTextHero = {};
  if (!engine::World::Get().IsAlive(e)) return;
  // The slide works on the local copy, so a bubble created meanwhile is neither moved nor
  // destroyed by it.
  MoveOnce(e, {kHeroAway, yHeroPos, 0}, ConstHouse::speedMovePanelBuild, TypeTween::InCubic, [e] {
    Entity gone = e;
    Release(gone);
  });
}

void ActorTooltip::CreateeCursorTap(float x, float y, float z, ScreenPosType type) {
  Release(eCursorTap);
  // The height is corrected for the current screen size, so the cursor's final y can differ from
  // the y passed in.
  const float shift = ConstScreenSizeY::ShiftY(ConstScreenSizeY::cameraScreenSizeType, type);
  GameObject* o = Create("tooltipCursorTap", {x, y + shift, z});
  // Without the template the handle is left empty, and CursorTarget then finds no cursor.
  eCursorTap = o ? engine::EntityOf(o) : Entity{};
}

void ActorTooltip::CreateTooltip(float x, float y, float z, const std::string& term) {
  Release(eTooltip);
  GameObject* o = Create("tooltip", {x, y, z});
  if (!o) return;
  eTooltip = engine::EntityOf(o);
  if (auto* letters = o->GetComponentInChildren<MonoTxtLetterByLetter>(true)) {
    // The letter-by-letter text is handed the actor's layer along with the full text to show.
    letters->layer = layer;
    if (engine::TextMesh* t = letters->txt.Get()) t->text = Localized(term);
  } else {
    engine::Log().error("tutorial: tooltip box without its letter-by-letter text");
  }
  // Shrinks the box to nothing and lets it grow to full size. Without the buffers nothing would
  // grow it back, so it keeps the template's scale.
  if (ProcessorBuffers::use) {
    o->transform.localScale = {0, 0, 1};
    HelperBuffers::AddResize(o, {1, 1, 1}, kTooltipGrowTime, TypeTween::Linear);
  }
}

// Removes the tap cursor together with the box; the hero bubble is left to DellTextHero.
void ActorTooltip::DellTooltip() {
  Release(eTooltip);
  Release(eCursorTap);
}

// ---- lesson operations ---------------------------------------------------------------

void ActorTooltip::InputLayer(const std::string& name) { engine::Broadcast(SignalOnNewPhysicsLayer{name}); }

namespace {

Routine TapWait(Self self) {
  // Named first: a capturing lambda inside a co_await would be destroyed twice.
  auto tapped = [self] {
    ActorTooltip* a = self.Get();
    // A vanished actor also ends the wait, so the routine does not poll for a tap that can no
    // longer arrive.
    return !a || a->cAI->Continue();
  };
  co_await WaitUntil{tapped};
  if (ActorTooltip* a = self.Get()) a->waitsFor = {};
}

Routine TimeWait(Self self, double seconds) {
  co_await WaitSeconds{seconds};
  if (ActorTooltip* a = self.Get()) a->waitsFor = {};
}

// The name is taken by value because the routine reads it long after the call has returned.
Routine LayerWait(Self self, std::string name) {
  auto live = [name] { return LiveInputLayer::curLayerPhysicsString == name; };
  co_await WaitUntil{live};
  if (ActorTooltip* a = self.Get()) a->waitsFor = {};
}

Routine DoneWait(Self self, std::function<bool()> done) {
  // A named awaiter keeps the condition in the routine's frame while it is suspended.
  WaitUntil until{std::move(done)};
  co_await until;
  if (ActorTooltip* a = self.Get()) a->waitsFor = {};
}

Routine SwipeLoop(Self self, Vec3 from, Vec3 to, std::string scene) {
  // The scene is compared between swings, so after a change of scene the current swing and its
  // pause still run to their end.
  while (CurrentScene() == scene) {
    ActorTooltip* t = self.Get();
    if (!t) co_return;
    // A missing template ends the hint, so a lesson waiting on it goes on.
    if (!engine::Assets::Exists("templates", "tooltipCursorSwip") || !t->layer) break;
    GameObject* hand = engine::SceneManager::Get().Instantiate("tooltipCursorSwip", t->layer, from);
    if (!hand) break;
    GoRef handRef = hand;
    const Entity e = engine::EntityOf(hand);
    MoveOnce(e, to, ActorTooltip::kSwipeTime, TypeTween::Linear, [e] {
      Entity gone = e;
      Release(gone);
    });
    auto gone = [handRef] { return !handRef; };
    // The hand is destroyed by its move's callback, so this wait lasts as long as the swing.
    co_await WaitUntil{gone};
    co_await WaitSeconds{ActorTooltip::kSwipePause};
  }
  if (ActorTooltip* t = self.Get()) t->waitsFor = {};
}

}  // namespace

Routine ActorTooltip::WaitForTap() {
  // Drops a tap made before the wait began. This and waitsFor are set in the call itself, before
  // the routine polls for the first time.
  cAI->continue_ = false;
  waitsFor = {TutorialWait::Kind::tap, {}, 0};
  return TapWait(Self(this));
}

Routine ActorTooltip::WaitTime(double seconds) {
  // Stores the end time, not the length: 2.5 seconds asked for at time 10 gives 12.5, from which
  // the dump works out what is left.
  waitsFor = {TutorialWait::Kind::time, {}, engine::Time::time + seconds};
  return TimeWait(Self(this), seconds);
}

Routine ActorTooltip::WaitInputLayer(std::string name) {
  // The name is copied here first, because the next line moves it away.
  waitsFor = {TutorialWait::Kind::inputLayer, name, 0};
  return LayerWait(Self(this), std::move(name));
}

Routine ActorTooltip::WaitFor(TutorialWait::Kind kind, std::string what, std::function<bool()> done) {
  waitsFor = {kind, std::move(what), 0};
  return DoneWait(Self(this), std::move(done));
}

Routine ActorTooltip::SwipeHint(Vec3 a, Vec3 b, std::string scene, TypeSwipe direction) {
  // The direction is only for the state dump; the hand's path comes from the two points.
  waitsFor = {TutorialWait::Kind::swipe, SwipeName(direction), 0};
  return SwipeLoop(Self(this), a, b, std::move(scene));
}

void ActorTooltip::TapArea(const engine::Ref<engine::BoxCollider2D>& collider) {
  ActorMouseController* m = IDentity::actorMouseController.Get();
  engine::BoxCollider2D* c = collider.Get();
  // The bounds are taken at this moment, so a collider that moves later needs another call.
  // Without a controller or collider the previous area stays.
  if (m && c) m->_boundsActorTooltip = c->WorldBounds();
}

void ActorTooltip::ClearTapArea() {
  if (ActorMouseController* m = IDentity::actorMouseController.Get()) m->_boundsActorTooltip = {};
}

// ---- state -------------------------------------------------------------------------

std::string ActorTooltip::CursorTarget() const {
  GameObject* cursor = engine::ObjectOf(eCursorTap);
  if (!cursor) return {};
  const Vec3 p = cursor->Position();
  const engine::Scene* own = gameObject ? gameObject->GetScene() : nullptr;
  std::string best;
  // Starts at infinity so that the first match is accepted, whatever its size.
  float bestArea = std::numeric_limits<float>::infinity();
  for (auto& s : engine::SceneManager::Get().Scenes()) {
    if (s.get() == own) continue;  // the tutorial's own objects are not targets
    s->ForEachObject([&](GameObject& o) {
      if (o.Destroyed() || !o.ActiveInHierarchy() || !IsButton(o)) return;
      engine::Rect r = AreaOf(o);
      if (!r.Contains({p.x, p.y})) return;
      const float area = r.w * r.h;
      // The smallest area wins, so a 100 by 50 button (5000) is chosen over the 400 by 300 panel
      // (120000) around it. On a tie the first one found stays.
      if (area < bestArea) {
        bestArea = area;
        best = o.name;
      }
    });
  }
  return best;
}

nlohmann::ordered_json ActorTooltip::StateJson() const {
  nlohmann::ordered_json j;
  j["step"] = Step();
  j["present"] = true;
  std::string state = "none";
  // The starter is checked first, as it has its own handle apart from the active behaviour. The
  // index is tested against both ends of the list before it is used.
  if (cAI && cAI->handleStarter.IsRunning()) {
    state = "Starter";
  } else if (cAI && cAI->indexActiveBeh >= 0 && cAI->indexActiveBeh < static_cast<int>(cAI->arrBeh.size())) {
    const Behaviour& b = *cAI->arrBeh[static_cast<size_t>(cAI->indexActiveBeh)];
    state = b.handleBehaviour.IsRunning() ? ToString(b.name) : "none";
  }
  j["state"] = state;
  j["lesson"] = lesson;
  j["waitsFor"] = WaitJson(waitsFor, *this, layer ? engine::Time::time : 0.0);
  // Applies when no lesson wait is recorded and the label shows that no lesson is running, so a
  // lesson's own wait is not replaced.
  if (j["waitsFor"].is_null() && (lesson == "idle" || lesson == "starting") && TutorialLessons::idleWait)
    j["waitsFor"] = TutorialLessons::idleWait();
  j["bubble"] = engine::World::Get().IsAlive(entTextHero);
  j["tooltip"] = engine::World::Get().IsAlive(eTooltip);
  if (GameObject* c = engine::ObjectOf(eCursorTap)) {
    const Vec3 p = c->Position();
    j["cursor"] = {{"at", {p.x, p.y}}, {"target", CursorTarget()}};
  } else {
    j["cursor"] = nullptr;
  }
  return j;
}
