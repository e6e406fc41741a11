/*
 * Runs the island's hero and pet as small state machines moved by a path agent. Setup resolves the
 * scene objects and registers four states; the starter loads a look's clips, after which the idle,
 * yawn and walk routines show one clip object at a time through OnActivThisAnim. Routines only
 * choose the clip and the walk target, while Tick moves the character towards that target and
 * refreshes its facing and draw order. The two characters find each other through IDentity, since
 * each one's order depends on the other's height. Enabling must follow Setup, because the path
 * grid and handler use what Setup resolved.
 */
#include "islands/mobs.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/identity.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/random.h"
#include "framework/view_holders.h"
#include "islands/actor_save_characters.h"
#include "islands/const_hero.h"

TARVELLE_REGISTER_COMPONENT(MonoArmatures);
TARVELLE_REGISTER_COMPONENT(ActorMobPlayer);
TARVELLE_REGISTER_COMPONENT(ActorMobDog);
TARVELLE_REGISTER_COMPONENT(MonoBodyArt);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

// One clip name serves all the states: a state differs by which armature object is shown, not by
// the clip played on it. The spelling has to match the animation name in the armature data.
const char* const kClip = "animtion0";

// Waits for a clip flag, but never past the bound: a clip that never ends must not hold a state for good.
Routine WaitClip(engine::Ref<ActorMobBase> self, bool untilCompleted) {
  // Without a current animation ClipPlaying is false and ClipCompleted is true, so either kind of
  // wait ends at once. The actor is looked up again each frame because it may be destroyed while
  // the routine is suspended.
  float waited = 0;
  while (waited < MobRules::kClipWaitBound) {
    ActorMobBase* a = self.Get();
    if (!a) co_return;
    if (untilCompleted ? a->ClipCompleted() : !a->ClipPlaying()) co_return;
    co_await NextFrame{};
    waited += a->layer ? a->layer->DeltaTime() : 0.0f;
  }
}

ActorMobBase* Live(const engine::Ref<ActorMobBase>& r) { return r.Get(); }

// An empty pack is accepted and plays nothing, so a look that lacks a clip does not stop a state
// from running.
void Play(AnimPack& p, int times) {
  if (p.animation) p.animation->Play(kClip, times);
}

}  // namespace

// ---- rules ---------------------------------------------------------------------

int MobRules::HeroLook(int cityLevel) {
  // Keeps a negative level from giving a negative index. Otherwise integer division picks the
  // look: levels 0 to 4 give 0, level 37 gives 7, and level 100 or more gives 20, the last one.
  if (cityLevel < 0) return 0;
  return std::min(cityLevel / 5, kHeroLooks - 1);
}

// The result is a position in dictNamePetBuy, so the order of the stored pets has to match the
// order of the looks in the scene.
int MobRules::PetLook(const ComponentSaveLayerCharacters& c, int looks) {
  int i = c.dictNamePetBuy.IndexOf(c.namePetSelectedPlayer);
  // A name the scene has no look for (an altered save) shows the default pet.
  return i < 0 || i >= looks ? 0 : i;
}

// Higher on the screen means further back and a lower order. The limits belong to the band below
// them: y = 1253 gives 10000 and y = 884 gives 11000.
int MobRules::BaseOrder(float y) { return y > 1253 ? 9000 : (y > 884 ? 10000 : 11000); }

// Moves the character one step off its band's base so that two characters in one band do not share
// an order. With this one at y = 1000 and the other at 900, this one gets 9999 and the other,
// running the same rule, 10001. Equal heights take the +1 branch.
int MobRules::ArmatureOrder(float y, bool otherAlive, float otherY) {
  const int base = BaseOrder(y);
  // Alone on the island the character keeps its band's own order.
  if (!otherAlive) return base;
  return y > otherY ? base - 1 : base + 1;
}

// Packs the wide orders into twelve values, -24 to -13, four per band. In band 10 the rear
// character's picture and body (9998, 9999) become -20 and -19, and the front one's (10000, 10001)
// become -18 and -17. Adding 500 before the division rounds to the nearest band, so 9998 counts as
// band 10 and not 9.
int MobRules::DrawnOrder(int order) {
  const int band = std::clamp((order + 500) / 1000, 9, 11);
  const int offset = std::clamp(order - band * 1000, -2, 1);
  return kDrawnBase + (band - 9) * 4 + offset + 2;
}

// ---- looks ----------------------------------------------------------------------

void MonoArmatures::Configure(const nlohmann::json& j) { names_ = viewholders::Names(j, "armatureList"); }

void MonoArmatures::Awake() { armatureList = viewholders::ResolveComponents<engine::Armature>(gameObject, names_); }

// The pack holds plain pointers into the look's objects and does not keep them alive.
// OnActivThisAnim switches the chosen object on again later.
AnimPack MonoArmatures::GetAnimInArmatureList(int i) {
  AnimPack p;
  if (i < 0 || static_cast<size_t>(i) >= armatureList.size()) return p;
  engine::Armature* a = armatureList[static_cast<size_t>(i)].Get();
  if (!a) return p;
  p.go = a->gameObject;
  p.armature = a;
  p.animation = &a->animation;
  p.go->SetActive(false);
  return p;
}

// ---- the states -------------------------------------------------------------

namespace {

// Stops a playing clip at its end, then waits until it is still and a step more.
Routine StopClip(engine::Ref<ActorMobBase> self) {
  // AnimationStop only starts a routine that stops the clip a step later, so the clip is still
  // playing when the call returns. The wait below is what lets the caller change clips after the
  // stop.
  if (ActorMobBase* a = Live(self); a && a->ClipPlaying()) a->AnimationStop();
  co_await WaitClip(self, false);
  co_await WaitSeconds{MobRules::kStep};
}

// Starter: choose and load the look, start idling.
Routine StarterBody(engine::Ref<ActorMobBase> self) {
  ActorMobBase* a = Live(self);
  if (!a) co_return;
  a->lookIndex = a->ChooseLook();
  // Clips are loaded only while dictAnim is empty; packs already there are kept. The size check
  // also covers a scene without looks, where ChooseLook still returns 0.
  if (a->dictAnim.empty() && static_cast<size_t>(a->lookIndex) < a->listMonoArmatures.size()) {
    if (MonoArmatures* look = a->listMonoArmatures[static_cast<size_t>(a->lookIndex)].Get()) {
      for (auto& other : a->listMonoArmatures)
        if (other && other.Get() != look) other->gameObject->SetActive(false);
      look->gameObject->SetActive(true);
      // Gives the look a step after it is switched on before its clips are read.
      // GetAnimInArmatureList returns empty packs as long as Awake has not filled armatureList.
      co_await WaitSeconds{MobRules::kStep};
      // The actor may have gone during the wait, so the pointer is renewed after each suspension
      // before it is used again.
      if (!(a = Live(self))) co_return;
      a->dictAnim[EnumAI::idle] = look->GetAnimInArmatureList(0);
      a->dictAnim[EnumAI::Walk] = look->GetAnimInArmatureList(1);
      a->dictAnim[EnumAI::Zevanie] = look->GetAnimInArmatureList(2);
      // OnActivThisAnim hides everything in this list before it shows a clip, so the list has to
      // belong to the same look as the packs above.
      a->armatures = look->armatureList;
    }
  }
  co_await WaitSeconds{MobRules::kStep};
  if (!(a = Live(self))) co_return;
  AnimPack p = a->OnActivThisAnim(EnumAI::idle);
  Play(p, -1);
  co_await NextFrame{};
}

Routine IdleBody(engine::Ref<ActorMobBase> self) {
  ActorMobBase* a = Live(self);
  if (!a) co_return;
  // Stopping costs at least two waits, so it is skipped when the clip has already ended, as it has
  // after a normal idle round.
  if (a->ClipPlaying()) co_await StopClip(self);
  if (!(a = Live(self))) co_return;
  AnimPack p = a->OnActivThisAnim(EnumAI::idle);
  Play(p, 1);
  co_await WaitSeconds{MobRules::kStep};
  co_await NextFrame{};
}

// Requests state n once the current clip is still. WaitClip may return at its ten-second bound
// with the clip still playing, so the loop after it goes on checking frame by frame.
Routine IdleTrigger(engine::Ref<ActorMobBase> self, Entity e, EnumAI n) {
  co_await WaitClip(self, false);
  // Only once the clip really stopped: the bound above must not restart a playing clip.
  while (ActorMobBase* a = Live(self)) {
    if (!a->ClipPlaying()) break;
    co_await NextFrame{};
  }
  UtilsProcessor::EnableBehaviour(e, n);
  co_await NextFrame{};
}

Routine ZevanieBody(engine::Ref<ActorMobBase> self) {
  engine::Log().debug(" Зевание ");
  ActorMobBase* a = Live(self);
  if (!a) co_return;
  co_await StopClip(self);
  if (!(a = Live(self))) co_return;
  AnimPack p = a->OnActivThisAnim(EnumAI::Zevanie);
  Play(p, 1);
  co_await WaitSeconds{MobRules::kStep};
  // Holds the state until the yawn has played through, or until the bound in WaitClip is reached.
  co_await WaitClip(self, true);
}

// Picks a target, waits for a usable path, then repeats the walk clip until the agent arrives. The
// movement itself happens in Tick, which follows goTarget on its own, so this routine never sets
// the character's position.
Routine WalkBody(engine::Ref<ActorMobBase> self) {
  ActorMobBase* a = Live(self);
  if (!a) co_return;
  co_await StopClip(self);
  if (!(a = Live(self))) co_return;
  a->PutTargetAtRandom();
  // The path result arrives through the handler set in HandleEnable, which writes onPathError. The
  // step gives the agent time to search before the flag is read; read at once, it would still
  // describe the previous target.
  co_await WaitSeconds{MobRules::kStep};
  // An unreachable target is replaced by another, a bounded number of times.
  for (int draws = 0;; ++draws) {
    if (!(a = Live(self))) co_return;
    if (!a->onPathError) break;
    // The first target is drawn before the loop, so with a limit of 30 redraws up to 31 targets
    // are tried before the walk is given up.
    if (draws >= MobRules::kMaxTargetDraws) {
      engine::Log().warn("{}: no reachable walk target, the walk is given up", a->gameObject->name);
      // Puts the target back under the character; otherwise Tick would go on steering towards a
      // point that has no path.
      a->StopWalk();
      co_return;
    }
    a->PutTargetAtRandom();
    co_await WaitSeconds{MobRules::kStep};
  }
  for (int loops = 0; loops < MobRules::kMaxWalkLoops; ++loops) {
    if (!(a = Live(self))) co_return;
    // Arrival is checked only between clips, so a walk clip that has begun plays to its end even
    // if the character gets there halfway through.
    if (a->aIPath.reachedEndOfPath()) {
      co_await NextFrame{};
      co_return;
    }
    AnimPack p = a->OnActivThisAnim(EnumAI::Walk);
    Play(p, 1);
    co_await WaitSeconds{MobRules::kStep};
    // Each round lasts at most the 0.1 s step plus the 10 s bound, so 40 rounds hold the state for
    // about 404 seconds at the longest.
    co_await WaitClip(self, true);
  }
  // Still not there after the bound: the character stops where it stands.
  if ((a = Live(self))) a->StopWalk();
}

// Counts down ten seconds of layer time, then draws once: a value above kWalkChance puts the walk
// off for another round, otherwise state n is requested and the trigger ends.
Routine WalkTrigger(engine::Ref<ActorMobBase> self, Entity e, EnumAI n) {
  float countdown = MobRules::kWalkCountdown;
  for (;;) {
    co_await NextFrame{};
    ActorMobBase* a = Live(self);
    if (!a) co_return;
    countdown -= a->layer ? a->layer->DeltaTime() : 0.0f;
    if (countdown > 0) continue;
    if (Rand::Set.Value() > MobRules::kWalkChance) {
      // Adding the period instead of resetting it carries the overshoot over: a countdown at -0.02
      // becomes 9.98, so the draws do not drift with the frame rate.
      countdown += MobRules::kWalkCountdown;
      continue;
    }
    UtilsProcessor::EnableBehaviour(e, n);
    co_await NextFrame{};
    co_return;
  }
}

}  // namespace

// ---- the characters -------------------------------------------------------------

void ActorMobBase::Configure(const nlohmann::json& j) {
  typeMobs = static_cast<TypeMobs>(j.value("typeMobs", static_cast<int>(typeMobs)));
  lookNames_ = viewholders::Names(j, "listMonoArmatures");
  targetName_ = j.value("goTarget", std::string());
  areaName_ = j.value("colliderOperator", std::string());
  obstacleNames_ = viewholders::Names(j, "obstacles");
  speed_ = j.value("speed", speed_);
  if (auto it = j.find("footprint"); it != j.end() && it->is_array() && it->size() >= 2)
    footprint_ = {(*it)[0].get<float>(), (*it)[1].get<float>()};
  seeker.maxExpanded = j.value("maxExpanded", seeker.maxExpanded);
}

void ActorMobBase::Setup() {
  ParentActorAI::Setup();
  monoPictures = gameObject->GetComponentInChildren<MonoPictures>(true);
  listMonoArmatures = viewholders::ResolveComponents<MonoArmatures>(gameObject, lookNames_);
  goTarget = viewholders::Resolve(gameObject, targetName_);
  // A target that is the character's own object would make PutTargetAtRandom jump the character
  // itself to the drawn point. With no target, Tick does not move it and the target methods do
  // nothing.
  if (goTarget == gameObject) goTarget = nullptr;
  if (GameObject* area = areaName_.empty() ? nullptr : viewholders::Resolve(gameObject, areaName_))
    colliderOperator = area->GetComponent<engine::BoxCollider2D>();
  aIPath.speed = speed_;
  // The agent keeps a pointer to this actor's own seeker member, so the actor must stay at the
  // same address while the agent is in use.
  aIPath.seeker = &seeker;
  // Publishes the character in IDentity, which is where the other one's Other() looks for it.
  Register();

  // The state callbacks hold a Ref instead of the bare pointer, because a suspended routine can
  // resume after the actor is gone and has to be able to notice that.
  engine::Ref<ActorMobBase> self = this;
  auto starter = MakeBehaviour(EnumAI::Starter, [self](Entity, Entity, BehAction) { return StarterBody(self); });
  auto idle = MakeBehaviour(
      EnumAI::idle, [self](Entity, Entity, BehAction) { return IdleBody(self); },
      [self](Entity e, EnumAI n) { return IdleTrigger(self, e, n); }, false,
      // Any requested higher state takes over at once.
      [](Entity e) {
        UtilsProcessor::StopThisBehOld(e);
        return true;
      });
  auto zevanie = MakeBehaviour(EnumAI::Zevanie, [self](Entity, Entity, BehAction) { return ZevanieBody(self); });
  auto walk = MakeBehaviour(
      EnumAI::Walk, [self](Entity, Entity, BehAction) { return WalkBody(self); },
      [self](Entity e, EnumAI n) { return WalkTrigger(self, e, n); });
  UtilsProcessor::AddBehaviour(*cAI, std::move(starter));
  UtilsProcessor::AddBehaviour(*cAI, std::move(idle));
  UtilsProcessor::AddBehaviour(*cAI, std::move(zevanie));
  UtilsProcessor::AddBehaviour(*cAI, std::move(walk));
}

// Both branches fall back to 0 when the save is not there: the pet shows its first look, and the
// hero is treated as city level 0.
int ActorMobBase::ChooseLook() const {
  const int looks = static_cast<int>(listMonoArmatures.size());
  int i = 0;
  if (typeMobs == TypeMobs::pet) {
    if (ActorSaveLayerCharacters* s = ActorSaveLayerCharacters::Instance())
      i = MobRules::PetLook(s->Component(), looks);
  } else {
    i = MobRules::HeroLook(DataSaveGame::inst ? DataSaveGame::inst->numCityLevel : 0);
  }
  // A scene with fewer looks than the rule asks for shows its first one.
  return i < looks ? i : 0;
}

// Lays a grid of 40-unit cells over the walkable box and blocks the obstacles in it. Sizes are
// rounded up so the far edge is covered: a box 1000 by 410 gives 25 by 11 cells.
void ActorMobBase::BuildGrid() {
  if (!colliderOperator) return;
  engine::Bounds b = colliderOperator->WorldBounds();
  const float cell = 40;
  engine::Vec2 min{b.center.x - b.extents.x, b.center.y - b.extents.y};
  int w = static_cast<int>(std::ceil(2 * b.extents.x / cell)), h = static_cast<int>(std::ceil(2 * b.extents.y / cell));
  seeker.grid = PathGrid(w, h, cell, min);
  // The character's own box around its feet: a house is blocked wherever that
  // box would touch it, so a character never covers a house (nor its tap point).
  engine::Vec2 relMin{-footprint_.x / 2, 0}, relMax{footprint_.x / 2, footprint_.y};
  // The offsets are taken from the character's position, so they describe its box wherever it
  // walks. The footprint, centred on x and rising from the feet, is used only when there is no
  // collider.
  if (auto* own = gameObject->GetComponent<engine::BoxCollider2D>()) {
    engine::Bounds mb = own->WorldBounds();
    Vec3 p = Position();
    relMin = {mb.center.x - mb.extents.x - p.x, mb.center.y - mb.extents.y - p.y};
    relMax = {mb.center.x + mb.extents.x - p.x, mb.center.y + mb.extents.y - p.y};
  }
  for (auto& name : obstacleNames_)
    if (GameObject* o = viewholders::Resolve(gameObject, name))
      if (auto* c = o->GetComponent<engine::BoxCollider2D>()) {
        engine::Bounds ob = c->WorldBounds();
        // The grid holds positions of the feet, so the obstacle is grown by the character's box,
        // with the sides swapped. A house over x 300 to 500 and y 800 to 1000, with a box reaching
        // 40 to each side and 100 up, blocks x 260 to 540 and y 700 to 1000.
        seeker.grid.BlockRect({ob.center.x - ob.extents.x - relMax.x, ob.center.y - ob.extents.y - relMax.y},
                              {ob.center.x + ob.extents.x - relMin.x, ob.center.y + ob.extents.y - relMin.y});
      }
}

void ActorMobBase::StopWalk() {
  if (goTarget) goTarget->SetPosition(Position());
}

// Draws a point evenly over the walkable box: with centre 500, extent 300 and a draw of 0.25, x is
// 200 + 150 = 350. The point is not checked against the blocked cells here; WalkBody draws again
// when the path search fails.
void ActorMobBase::PutTargetAtRandom() {
  if (!goTarget || !colliderOperator) return;
  engine::Bounds b = colliderOperator->WorldBounds();
  const float r1 = Rand::Set.Value(), r2 = Rand::Set.Value();
  const float x = (b.center.x - b.extents.x) + 2 * b.extents.x * r1;
  const float y = (b.center.y - b.extents.y) + 2 * b.extents.y * r2;
  goTarget->SetPosition({x, y, 0});
}

AnimPack ActorMobBase::OnActivThisAnim(EnumAI enumAnim) {
  for (auto& a : armatures)
    if (a) a->gameObject->SetActive(false);
  auto it = dictAnim.find(enumAnim);
  // A state without a pack leaves curAnimation as it was, and the empty pack returned makes Play
  // do nothing.
  if (it == dictAnim.end()) return {};
  AnimPack& p = it->second;
  if (p.go) p.go->SetActive(true);
  curAnimation = p;
  // ApplyOrder sets the order on the current armature only, so a clip that was hidden may hold an
  // old one and gets the present order as it is shown.
  if (p.armature) p.armature->SetSortingOrder(MobRules::DrawnOrder(armatureSortingOrder));
  return p;
}

void ActorMobBase::AnimationStop() {
  engine::Ref<ActorMobBase> self = this;
  // The Ref is passed as a parameter, not captured, because a coroutine keeps its parameters in
  // its own frame while the captures of a temporary lambda die with it.
  rotinHandleAnimStop = layer->Run([](engine::Ref<ActorMobBase> self) -> Routine {
    co_await WaitSeconds{MobRules::kStep};
    if (ActorMobBase* a = self.Get(); a && a->curAnimation.animation) {
      // Moves the clip to its last frame before stopping, so the character is left in the end pose
      // and not in the middle of a movement.
      a->curAnimation.animation->GotoAndStopByProgress(kClip, 1);
      a->curAnimation.animation->Stop();
    }
    co_await WaitSeconds{MobRules::kStep};
    co_await WaitClip(self, false);
  }(self));
}

void ActorMobBase::HandleEnable() {
  // The handler captures this, so HandleDisable has to remove it by the stored id.
  handlerId_ = seeker.AddHandler([this](const PathSeeker::Path& p) {
    onPathError = p.error;
    if (p.error) engine::Log().debug(" error");
  });
  BuildGrid();
  // The walk target starts under the character, so the agent does not set off before a walk.
  if (goTarget) goTarget->SetPosition(Position());
  // Starting from the present x keeps the facing unchanged on entry, while clearing watched_ makes
  // the OnMoved call below run in full even if the position equals the last one seen.
  lastX_ = Position().x;
  watched_ = false;
  OnMoved();
  RegisterTick();
}

void ActorMobBase::HandleDisable() {
  UnregisterTick();
  seeker.RemoveHandler(handlerId_);
  rotinHandleAnimStop.Stop();
}

void ActorMobBase::OnDestroy() {
  rotinHandleAnimStop.Stop();
  ParentActorAI::OnDestroy();
}

Vec3 ActorMobBase::Position() const { return gameObject ? gameObject->Position() : Vec3{}; }

std::string ActorMobBase::ClipName() const {
  for (auto& [name, p] : dictAnim)
    if (p.go && p.go == curAnimation.go) return ToString(name);
  return "";
}

void ActorMobBase::Tick() {
  if (goTarget && layer) {
    Vec3 pos = Position();
    engine::Vec2 p{pos.x, pos.y};
    Vec3 t = goTarget->Position();
    // Step moves p towards the target, and the object is written only if p changed. The depth is
    // not part of the path, so z is carried over from the old position.
    aIPath.Step(p, {t.x, t.y}, layer->DeltaTime());
    if (p.x != pos.x || p.y != pos.y) gameObject->SetPosition({p.x, p.y, pos.z});
  }
  OnMoved();
  // The other character moves too: its height decides this one's order.
  ApplyOrder();
}

void ActorMobBase::OnMoved() {
  Vec3 pos = Position();
  if (watched_ && pos == lastPos_) return;
  watched_ = true;
  lastPos_ = pos;
  // Facing changes only with horizontal movement: going from x = 300 to 310 sets onFlip and
  // mirrors the art with scale -1, while a purely vertical step keeps the last direction.
  if (pos.x != lastX_) {
    onFlip = pos.x > lastX_;
    lastX_ = pos.x;
  }
  gameObject->transform.localScale.x = onFlip ? -1.0f : 1.0f;
  ApplyOrder();
}

// An absent or inactive partner counts as not alive, which leaves the character on its band's
// plain order.
void ActorMobBase::ApplyOrder() {
  ActorMobBase* other = Other();
  const bool alive = other && other != this && other->gameObject && other->gameObject->ActiveInHierarchy();
  const int order = MobRules::ArmatureOrder(Position().y, alive, alive ? other->Position().y : 0.0f);
  if (order == armatureSortingOrder && curAnimation.armature &&
      curAnimation.armature->sortingOrder() == MobRules::DrawnOrder(order))
    return;
  armatureSortingOrder = order;
  // The picture goes one order below the body so that it is drawn behind it: for order 10000 the
  // body gets -18 and the picture -19.
  if (monoPictures && !monoPictures->sprites.empty())
    if (engine::Sprite* s = monoPictures->sprites[0].Get()) s->order = MobRules::DrawnOrder(order - 1);
  if (curAnimation.armature) curAnimation.armature->SetSortingOrder(MobRules::DrawnOrder(order));
}

void ActorMobPlayer::Register() {
  IDentity::actorMobPlayer = this;
  monoMouseOnTriggerEnter = gameObject->GetComponent<MonoMouseOnTriggerEnter>();
}

ActorMobBase* ActorMobPlayer::Other() const { return IDentity::actorMobDog.Get(); }

void ActorMobPlayer::HandleEnable() {
  // The base call comes first, so the path handler, grid and tick are in place before a tap can
  // request a state.
  ActorMobBase::HandleEnable();
  if (MonoMouseOnTriggerEnter* m = monoMouseOnTriggerEnter.Get()) {
    // The action captures the entity id and not this, so it holds no pointer to the actor.
    Entity e = entity;
    m->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::Zevanie); });
  }
}

void ActorMobDog::Register() { IDentity::actorMobDog = this; }

ActorMobBase* ActorMobDog::Other() const { return IDentity::actorMobPlayer.Get(); }

// ---- body pieces ----------------------------------------------------------------

void MonoBodyArt::Configure(const nlohmann::json& j) {
  indexUp = j.value("indexUp", 0);
  names_ = viewholders::Names(j, "heroArtMesh");
  // Update reads three flags per table row, so names beyond the third are dropped.
  if (names_.size() > 3) names_.resize(3);
}

void MonoBodyArt::Awake() { heroArtMesh = viewholders::ResolveComponents<engine::Sprite>(gameObject, names_); }

void MonoBodyArt::OnEnable() {
  engine::Layer* l = GetLayer();
  // A loop that is already running is left alone; a second one would repeat the update each frame.
  if (!l || tick_.IsRunning()) return;
  engine::Ref<MonoBodyArt> self = this;
  tick_ = l->Run([](engine::Ref<MonoBodyArt> self) -> Routine {
    while (MonoBodyArt* m = self.Get()) {
      m->Update();
      co_await NextFrame{};
    }
  }(self));
}

void MonoBodyArt::OnDisable() { tick_.Stop(); }

// Runs each frame, so a new hero stage shows without any notification. The row is indexUp plus the
// stage, held to the table: with 5 rows, an offset of 1 and stage 4 give 5, which becomes row 4.
void MonoBodyArt::Update() {
  if (heroArtMesh.empty()) return;
  const auto& rows = ConstHero::heroArt();
  // The row stays inside the table whatever the stored stage or the offset.
  int row = std::clamp(indexUp + ConstHero::CurrentStage(), 0, static_cast<int>(rows.size()) - 1);
  // Despite the field's name, a non-zero heroArtGoOff value shows the piece and zero hides it.
  for (size_t i = 0; i < heroArtMesh.size() && i < 3; ++i)
    if (engine::Sprite* s = heroArtMesh[i].Get()) s->visible = rows[static_cast<size_t>(row)].heroArtGoOff[i] != 0;
}

// ---- state ----------------------------------------------------------------------

namespace {

nlohmann::ordered_json MobState(ActorMobBase* m) {
  // A character that is not on the scene is reported as JSON null, so its key is still present in
  // the dump.
  if (!m || !m->gameObject) return nullptr;
  nlohmann::ordered_json j;
  Vec3 p = m->Position();
  j["position"] = {p.x, p.y};
  if (m->goTarget) {
    Vec3 t = m->goTarget->Position();
    j["target"] = {t.x, t.y};
  } else {
    j["target"] = nullptr;
  }
  j["reached"] = m->aIPath.reachedEndOfPath();
  j["pathError"] = m->onPathError;
  j["clip"] = m->ClipName();
  j["playing"] = m->ClipPlaying();
  j["look"] = m->lookIndex;
  j["flip"] = m->onFlip;
  j["order"] = m->armatureSortingOrder;
  // The hero's body pieces shown on the clip being played (sword, shield, helmet).
  if (engine::Armature* a = m->curAnimation.armature)
    if (engine::GameObject* body = a->gameObject->FindChild("body"))
      if (MonoBodyArt* art = body->GetComponent<MonoBodyArt>()) {
        // The pieces key is written only when the current clip has a "body" child with
        // MonoBodyArt, so its absence differs from a count of 0.
        int shown = 0;
        for (auto& piece : art->heroArtMesh)
          if (piece && piece->visible) ++shown;
        j["pieces"] = shown;
      }
  return j;
}

nlohmann::ordered_json CharactersState() {
  nlohmann::ordered_json j;
  j["hero"] = MobState(IDentity::actorMobPlayer.Get());
  j["pet"] = MobState(IDentity::actorMobDog.Get());
  if (ActorSaveLayerCharacters* s = ActorSaveLayerCharacters::single.Get()) {
    const ComponentSaveLayerCharacters& c = s->Component();
    j["chosenPet"] = c.namePetSelectedPlayer;
    nlohmann::ordered_json owned = nlohmann::ordered_json::array();
    for (const auto& [name, bought] : c.dictNamePetBuy.entries)
      if (bought) owned.push_back(name);
    j["ownedPets"] = owned;
  }
  return j;
}

// The comma expression registers the dump during static initialisation; the bool exists only to
// give that call a place to run.
const bool stateRegistered = (engine::StateDump::Register("characters", CharactersState), true);

}  // namespace
