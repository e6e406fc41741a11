/*
 * Asks the player for a rating and brings the question back later if it was put off. Two triggers
 * lead to the popup: the first showing waits for the city level and a free island screen, the
 * repeat waits for enough time offline. Both end in IdleBody, which takes over the input layer,
 * builds the panel and sleeps until the actor's AI may continue. A button press goes through
 * RatingPanel: Press records the answer, MoveOut sends the panel away, and Close restores the
 * layer and wakes IdleBody. The saved popUpLike flag then decides which trigger applies.
 */
#include "online/rating_popup.h"

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/localization.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "engine/url.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "islands/house_anims.h"
#include "islands/house_tables.h"
#include "online/online_settings.h"
#include "shop/save_events.h"

TARVELLE_REGISTER_COMPONENT(ActorPopUpRating);

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorPopUpRating>;

constexpr engine::Vec3 kPanelOff{540, 2598, 0};
constexpr engine::Vec3 kTapHintAt{721, 740, 0};

// The popup's three ways out, by their place in the panel's MonoGo list.
enum Answer : size_t { kLater = 0, kNo = 1, kRate = 2 };

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

// A missing state object counts as no raid.
bool RaidOn() {
  ActorStateGame_AlphaPhysicsLayer* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return state && state->tagStateGame != TagStateGame::Main;
}

void Destroy(const GoRef& g) {
  if (GameObject* o = g.Get()) engine::SceneManager::Get().Destroy(o);
}

// Also clears the handle, so the later clean-up calls find nothing left to destroy.
void DestroyEntity(engine::Entity& e) {
  if (GameObject* o = engine::ObjectOf(e)) engine::SceneManager::Get().Destroy(o);
  e = {};
}

}  // namespace

// One popup on screen. The actor's `open` owns it; button actions and the arrival callback hold it
// weakly, and the move-out holds it strongly so that Close can still run. The objects are held as
// references that may go null, so each use checks them.
struct RatingPanel : std::enable_shared_from_this<RatingPanel> {
  Self actor;
  GoRef shadow, panel;
  engine::Ref<MonoMouseOnTriggerEnterButton> buttons[3];
  bool arrived = false;
  bool closing = false;

  MonoMouseOnTriggerEnterButton* Button(size_t i) const { return buttons[i].Get(); }

  // Live once the panel has come down. Rate answers for good even without a
  // store page to open (the close says so in the log).
  void Arrive() {
    arrived = true;
    // A popup already on its way out must not get its buttons back.
    if (closing) return;
    for (size_t i = 0; i < 3; ++i)
      if (auto* b = Button(i)) b->interactable(true);
  }

  void Press(size_t answer) {
    // One answer per popup: the first press closes it, the others are too late.
    if (closing) return;
    closing = true;
    for (size_t i = 0; i < 3; ++i)
      if (auto* b = Button(i)) b->interactable(false);
    ActorPopUpRating* a = actor.Get();
    if (!a) return;
    DestroyEntity(a->eCursorTap);
    // No and Rate both set offEvent, which keeps RepeatTrigger waiting. Later leaves it unset, so
    // the question can return.
    if (answer != kLater) a->Record().offEvent = true;
    // The strong pointer keeps this object alive until Close, whatever the actor does with `open`
    // meanwhile.
    MoveOut([keep = shared_from_this(), answer] { keep->Close(answer); });
  }

  // The dimmer fades while the panel goes up above the screen; `then` runs once it is there.
  void MoveOut(std::function<void()> then) {
    if (GameObject* d = shadow.Get())
      if (auto* sr = d->GetComponentInChildren<engine::Sprite>(true)) {
        engine::Color to = sr->color;
        to.a = 0;
        HelperBuffers::AddChangeColor(sr, to, ActorPopUpRating::kShadowOutTime, TypeTween::InCubic);
      }
    GameObject* p = panel.Get();
    if (!p) {
      // Without a panel there is nothing to move, yet Close must still run or IdleBody would go on
      // waiting.
      then();
      return;
    }
    const engine::Entity e = engine::EntityOf(p);
    // Shared by the copies a std::function may make, so `then` runs once even if the end is
    // reported twice.
    auto fired = std::make_shared<bool>(false);
    auto once = [e, fired, then] {
      if (*fired) return;
      *fired = true;
      auto& w = engine::World::Get();
      // The finished move is taken off before `then` destroys the panel; the entity may already be
      // dead by now.
      if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
      then();
    };
    // A refused move never reports its end, so the end is called by hand.
    if (!U::SetMoveBezierLine(e, {p->Position(), kPanelOff}, ConstHouse::speedMovePanelBuild, false,
                              TypeTween::InCubic, once))
      once();
  }

  void Close(size_t answer) {
    ActorPopUpRating* a = actor.Get();
    if (a) engine::Broadcast(SignalOnNewPhysicsLayer{a->layerBackWork});
    Destroy(shadow);
    Destroy(panel);
    if (!a) return;
    // Ends the wait in IdleBody, which then does the saving.
    if (a->cAI) a->cAI->continue_ = true;
    if (answer == kRate && a->layer) {
      // The lambda captures nothing, so the coroutine keeps no link to a closure that is gone by
      // the time it resumes. It runs on the layer because the panel has just been destroyed.
      auto open = []() -> engine::Routine {
        co_await WaitSeconds{ActorPopUpRating::kStorePageAfter};
        const std::string& page = OnlineSettings::Current().storePage;
        engine::Log().debug("rating popup: to the store page");
        if (page.empty()) engine::Log().warn("rating popup: no store page is set; nothing to open");
        else engine::Url::Open(page);
      };
      a->layer->Run(open());
    }
  }
};

// ---- the actor ---------------------------------------------------------------

void ActorPopUpRating::Configure(const nlohmann::json& j) {
  // A missing key keeps the default id.
  idEnumToString = j.value("idEnumToString", idEnumToString);
}

void ActorPopUpRating::Setup() {
  ParentActorAI::Setup();
  inst = this;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorPopUpRating_Starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorPopUpRating_repeat>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorPopUpRating_Idle>(this));
}

// Can insert a record, so it is not a plain read. Do not keep the reference across a co_await: a
// resume replaces the table it points into.
RareBanner& ActorPopUpRating::Record() {
  auto& table = save::LiveAsset(DataEventSave00::inst).dictRareBanners;
  auto it = table.find(idEnumToString);
  if (it == table.end()) {
    // Every table holds the built-in ids; a scene naming another one is set up wrongly.
    engine::Log().error("rating popup: no offer record '{}'; a fresh one is used", idEnumToString);
    const auto& defaults = ConstRareEvent::dictRareBanners();
    const auto d = defaults.find(idEnumToString);
    it = table.emplace(idEnumToString, d != defaults.end() ? d->second : RareBanner{}).first;
  }
  return it->second;
}

bool ActorPopUpRating::StorePageSet() { return !OnlineSettings::Current().storePage.empty(); }

nlohmann::ordered_json ActorPopUpRating::StateDump() {
  // Reads only what exists: a dump never makes a record.
  nlohmann::ordered_json j;
  // Null, not false, while there is no save data.
  j["shown"] = DataSaveGame::inst ? nlohmann::ordered_json(DataSaveGame::inst->popUpLike) : nlohmann::ordered_json();
  ActorPopUpRating* a = inst.Get();
  j["open"] = a && a->open && a->open->panel.Get() != nullptr;
  if (a && DataEventSave00::inst) {
    const auto& table = DataEventSave00::inst->dictRareBanners;
    // Without a record the answer and timer keys are left out.
    if (const auto it = table.find(a->idEnumToString); it != table.end()) {
      j["answered"] = it->second.offEvent;
      j["timeOffline"] = it->second.timeOffline;
      j["timerCutoffMax"] = it->second.timerCutoffMax;
    }
  }
  if (a) j["tapHint"] = engine::ObjectOf(a->eCursorTap) != nullptr;
  j["storePageSet"] = StorePageSet();
  // A count of opened addresses, not a flag.
  j["storePageOpened"] = engine::Url::Opened().size();
  return j;
}

// ---- states --------------------------------------------------------------------

namespace {

Routine StarterBody() { co_await NextFrame{}; }

bool HasMouse() { return IDentity::actorMouseController.Get() != nullptr; }

// Each wait is passed once and not tested again: at city level 14 it stays at the third, at 15 it
// goes on to wait for the island screen. IdleBody therefore checks the screen once more.
Routine FirstShowingTrigger(Self self) {
  co_await WaitUntil{HasMouse};
  co_await WaitUntil{[] { return !Game().popUpLike; }};
  co_await WaitUntil{[] { return Game().numCityLevel >= ActorPopUpRating::kCityLevel; }};
  co_await WaitUntil{[] { return LiveInputLayer::curLayerPhysicsString == "LayerGame" && !RaidOn(); }};
  co_await NextFrame{};
  co_await NextFrame{};
  if (ActorPopUpRating* a = self.Get()) UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
}

Routine RepeatTrigger(Self self) {
  co_await WaitUntil{HasMouse};
  // Set when a popup has closed, so this trigger takes over where the first one stops.
  co_await WaitUntil{[] { return Game().popUpLike; }};
  // The record is looked up at every test: a resume replaces the table with
  // the reloaded one, whose offline time then counts at once.
  const auto notAnswered = [self] {
    ActorPopUpRating* a = self.Get();
    return a && !a->Record().offEvent;
  };
  co_await WaitUntil{notAnswered};
  const auto due = [self] {
    ActorPopUpRating* a = self.Get();
    // With a cutoff of 259200 seconds (three days), 259199 still waits and 259200 passes.
    return a && a->Record().timeOffline >= a->Record().timerCutoffMax;
  };
  co_await WaitUntil{due};
  if (ActorPopUpRating* a = self.Get()) engine::Log().debug("rating popup: {} s away since it closed", a->Record().timeOffline);
  co_await NextFrame{};
  co_await WaitUntil{[] { return LiveInputLayer::curLayerPhysics == engine::PhysicsLayers::NameToLayer("LayerGame"); }};
  if (ActorPopUpRating* a = self.Get()) UtilsProcessor::EnableBehaviour(a->entity, EnumAI::repeat);
}

// Starts the offline count afresh, then hands over to idle, so both showings share one body.
Routine RepeatBody(Self self) {
  if (ActorPopUpRating* a = self.Get()) a->Record().timeOffline = 0;
  co_await NextFrame{};
  if (ActorPopUpRating* a = self.Get()) UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
}

// Null for a missing list, a short list, an empty place or an object without the component; the
// caller logs it.
MonoMouseOnTriggerEnterButton* ButtonAt(MonoGo* go, size_t i) {
  if (!go || i >= go->goList.size() || !go->goList[i]) return nullptr;
  return go->goList[i]->GetComponent<MonoMouseOnTriggerEnterButton>();
}

Routine IdleBody(Self self) {
  ActorPopUpRating* a = self.Get();
  if (!a) co_return;
  // A copy, because the broadcast below may change the static while this value is still needed to
  // restore the layer.
  const std::string live = LiveInputLayer::curLayerPhysicsString;
  // Leaves before anything is changed, so no clean-up is needed and popUpLike stays as it was.
  if (RaidOn() || live == "UI_Bilding" || live == "UI_Shop" || live == "UI_Shop2") co_return;
  engine::Layer* layer = a->layer;
  a->layerBackWork = live;
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});

  auto open = std::make_shared<RatingPanel>();
  open->actor = a;
  if (GameObject* shadow = db::CreateShadow(layer)) {
    open->shadow = shadow;
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color to = sr->color;
      to.a = 1;
      // Zero means no fade was started, so the final colour is set directly.
      if (HelperBuffers::AddChangeColor(sr, to, ActorPopUpRating::kShadowInTime, TypeTween::InCubic) == 0)
        sr->color = to;
    }
  }
  GameObject* panel = nullptr;
  // A throw and a null result both end in the !panel branch below.
  try {
    panel = engine::SceneManager::Get().Instantiate(ActorPopUpRating::kTemplate, layer, kPanelOff);
  } catch (const std::exception& e) {
    engine::Log().error("rating popup: {}", e.what());
  }
  if (!panel) {
    // Nothing to answer: the screen gets its input back and the question waits for another time.
    Destroy(open->shadow);
    engine::Broadcast(SignalOnNewPhysicsLayer{a->layerBackWork});
    co_return;
  }
  open->panel = panel;
  a->open = open;
  MonoGo* go = panel->GetComponentInChildren<MonoGo>(true);
  for (size_t i = 0; i < 3; ++i) {
    open->buttons[i] = ButtonAt(go, i);
    MonoMouseOnTriggerEnterButton* b = open->buttons[i].Get();
    if (!b) {
      engine::Log().error("rating popup: the panel has no button {}", i);
      // A missing button does not stop the others from working.
      continue;
    }
    // Off until Arrive, so a panel still moving cannot be answered.
    b->interactable(false);
    // A strong pointer here would keep the RatingPanel alive as long as the button.
    std::weak_ptr<RatingPanel> weak = open;
    b->SetAction([weak, i](engine::Entity) {
      if (auto o = weak.lock()) o->Press(i);
    });
  }
  // Must come before the waits below. A press during the first second sets this back to true;
  // clearing it after that would leave the routine waiting for good.
  a->cAI->continue_ = false;

  const engine::Entity pe = engine::EntityOf(panel);
  std::weak_ptr<RatingPanel> weak = open;
  auto arrive = [pe, weak] {
    auto& w = engine::World::Get();
    if (w.IsAlive(pe) && w.Has<ComponentMoveBezierLine>(pe)) w.Remove<ComponentMoveBezierLine>(pe);
    if (auto o = weak.lock()) o->Arrive();
  };
  // The animation calls `arrive` at its end; without one the panel is put in place and goes live
  // at once.
  if (auto* anim = panel->GetComponentInChildren<AnimBunnerBilding>(true)) {
    anim->entSelf = pe;
    anim->action = arrive;
  } else {
    panel->SetPosition(AnimBunnerBilding::kCentre);
    arrive();
  }

  co_await NextFrame{};
  co_await WaitSeconds{ActorPopUpRating::kOpenAfter};
  // The actor may have gone during the wait, so the old pointer is not reused.
  if ((a = self.Get())) {
    DestroyEntity(a->eCursorTap);
    try {
      if (GameObject* hint = engine::SceneManager::Get().Instantiate(ActorPopUpRating::kTapHint, layer, kTapHintAt))
        a->eCursorTap = engine::EntityOf(hint);
    } catch (const std::exception& e) {
      engine::Log().error("rating popup: {}", e.what());
    }
  }
  const auto closed = [self] {
    ActorPopUpRating* s = self.Get();
    // A destroyed actor also ends the wait.
    return !s || s->cAI->Continue();
  };
  co_await WaitUntil{closed};
  if (!(a = self.Get())) co_return;
  // A press in the first second comes before the hint exists, so Press could not remove it; this
  // does.
  DestroyEntity(a->eCursorTap);
  a->open.reset();
  // From here on the repeat trigger applies, and its offline time counts from this closing.
  Game().popUpLike = true;
  a->Record().timeOffline = 0;
}

}  // namespace

void BehaviourActorPopUpRating_Starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return StarterBody(); };
}

void BehaviourActorPopUpRating_repeat::Set() {
  name = EnumAI::repeat;
  trigger = [a = actor](Entity, EnumAI) { return RepeatTrigger(Self(a)); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return RepeatBody(Self(a)); };
}

// The trigger serves the first showing only; RepeatBody enables this behaviour by name for later
// ones.
void BehaviourActorPopUpRating_Idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return FirstShowingTrigger(Self(a)); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return IdleBody(Self(a)); };
}
