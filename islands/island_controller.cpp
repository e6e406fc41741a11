/*
 * Takes the player from a finished city to the next island through a chain of behaviours, each
 * with a trigger that waits for its own value of the saved trip step. At step 0 a complete city
 * brings up the tablet, whose OK writes the next step. From island 0 that is 1, then 2 for the
 * map, then 0 again; from island 1 it is 103, which ends at 104. The bodies never call one
 * another: they hand on only by writing stepToNewIsland, so the write must follow everything the
 * next body relies on. Touches pinned along the way are released by whichever body ends the trip.
 */
#include "islands/island_controller.h"

#include <functional>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/signals.h"
#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/animator.h"
#include "framework/buttons.h"
#include "framework/segments.h"
#include "islands/house.h"
#include "islands/island_layers.h"
#include "islands/map.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"

TARVELLE_REGISTER_COMPONENT(ActorControllerIslands);

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

// An island without an entry in dictToNewIslands is never complete, and neither is an empty city,
// which the loop alone would pass. Levels are compared for equality: with a target of 5, a city at
// 5, 5, 4 fails, and so does one at 5, 5, 6.
bool IslandTrip::CityComplete(const HouseMap& world0, int island) {
  const auto& target = ConstSaveIslands::dictToNewIslands();
  auto it = target.find(island);
  if (it == target.end() || world0.empty()) return false;
  for (const auto& [kind, house] : world0)
    if (!house || house->level != it->second) return false;
  return true;
}

// Island 1 jumps to 103 whatever the step was; from any other island the step just moves on, so 0
// becomes 1 and wakes step01.
int IslandTrip::StepAfterTablet(int island, int step) { return island == 1 ? kStepToThird : step + 1; }

namespace {

// Needs the save record to exist. The triggers see to that: step00 tests for it, and the others
// wait for a nonzero step, which Step() returns only when there is a record.
DataSaveIslands& Islands() { return *DataSaveIslands::inst; }
int Step() { return DataSaveIslands::inst ? DataSaveIslands::inst->stepToNewIsland : 0; }

void Pin() { engine::Broadcast(SignalAlphaPhysicsLayer{"MoveToNewIsland"}); }
void Unpin() { engine::Broadcast(SignalRemoveAlphaPhysicsLayer{"LayerGame"}); }

bool IslandLoaded() { return IDentity::layerGame.Get() != nullptr; }

// Waits for `done`, at most `seconds` of the layer's time; *ok tells which came first.
engine::Routine WaitAtMost(engine::Layer* layer, std::function<bool()> done, float seconds, std::shared_ptr<bool> ok) {
  // The condition is tested before the limit, so one that is already true costs no frame, and one
  // that comes true on the very frame the time runs out still counts as success.
  float waited = 0;
  for (;;) {
    if (done()) {
      *ok = true;
      co_return;
    }
    if (waited >= seconds) {
      *ok = false;
      co_return;
    }
    co_await NextFrame{};
    waited += layer->DeltaTime();
  }
}

engine::Animator* BoatAnimator() {
  HouseParts* boat = IDentity::actorHouseBoat.Get();
  return boat ? boat->gameObject->GetComponentInChildren<engine::Animator>(true) : nullptr;
}

// Every trigger: an island on screen, a touch controller, then its own condition.
engine::Routine Trigger(Entity e, EnumAI name, std::function<bool()> condition) {
  {
    // The waits run one after another and an earlier one is not looked at again: once the island
    // and the touch controller have been seen, only the last condition decides when the behaviour
    // starts.
    WaitUntil until{IslandLoaded};
    co_await until;
  }
  {
    WaitUntil until{[] { return IDentity::actorMouseController.Get() != nullptr; }};
    co_await until;
  }
  {
    WaitUntil until{condition};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

engine::Routine WaitOneFrame() { co_await NextFrame{}; }

void ReleaseTablet(GoRef dimmer) {
  auto& sm = engine::SceneManager::Get();
  if (GameObject* d = dimmer.Get()) sm.Destroy(d);
  if (GameObject* t = ActorControllerIslands::tablet.Get()) {
    // The window slot is emptied only while it still names the tablet, so a window registered
    // there since then keeps its place.
    if (IDentity::entUI_Win == t->entity) IDentity::entUI_Win = {};
    sm.Destroy(t);
  }
  ActorControllerIslands::tablet = nullptr;
}

}  // namespace

void ActorControllerIslands::Setup() {
  ParentActorAI::Setup();
  single = this;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorControllerIslands_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorControllerIslands_step00>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorControllerIslands_step01>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorControllerIslands_step02>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorControllerIslands_Location03_Inferno>(this));
}

BehaviourActorControllerIslands_starter::BehaviourActorControllerIslands_starter(ActorControllerIslands* a)
    : GenericBeh(a) {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return WaitOneFrame(); };
}

// ---- the tablet ------------------------------------------------------------------

BehaviourActorControllerIslands_step00::BehaviourActorControllerIslands_step00(ActorControllerIslands* a)
    : GenericBeh(a) {
  name = EnumAI::step00;
  trigger = [](Entity e, EnumAI n) {
    return Trigger(e, n, [] {
      // Step() also gives 0 when there is no save record, so the record is tested on its own
      // before Islands() dereferences it.
      if (Step() != 0 || !DataGame::inst || !DataSaveIslands::inst) return false;
      auto w = DataGame::inst->dictWorld.find(TagWorld::World0);
      return w != DataGame::inst->dictWorld.end() && IslandTrip::CityComplete(w->second, Islands().CurIslands());
    });
  };
  behaviour = [this](Entity, Entity, BehAction) { return Body(); };
}

Routine BehaviourActorControllerIslands_step00::Body() {
  engine::Layer* layer = actor->layer;
  // The body and its callbacks outlast several waits, so they hold a Ref and look the controller
  // up again each time instead of keeping a raw pointer.
  engine::Ref<ActorControllerIslands> self = actor;
  Pin();
  co_await WaitSeconds{IslandTrip::kPinWait};
  GoRef dimmer = db::CreateShadow(layer);
  if (GameObject* d = dimmer.Get())
    if (auto* sr = d->GetComponentInChildren<engine::Sprite>(true)) {
      // The sprite's own colour is read before its alpha is zeroed, because it is the goal of the
      // fade: a sprite drawn at alpha 0.7 drops to 0 and climbs back to 0.7 in 0.1 s.
      engine::Color full = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, full, IslandTrip::kDimTime, TypeTween::Linear);
    }
  GameObject* t = nullptr;
  try {
    t = engine::SceneManager::Get().Instantiate("tablet_IslandComplete", layer, {540, 960, 0});
  } catch (const std::exception& ex) {
    engine::Log().error("island-complete tablet not shown: {}", ex.what());
  }
  // Ends the tablet stage from any of three places: the button, a tablet without a button, or no
  // tablet at all. It captures copies, so it can run long after this point, and with the
  // controller gone it still removes the tablet and writes the step.
  auto ok = [self, dimmer] {
    if (ActorControllerIslands* a = self.Get()) a->cAI->continue_ = true;
    ReleaseTablet(dimmer);
    DataSaveIslands& d = Islands();
    d.stepToNewIsland = IslandTrip::StepAfterTablet(d.CurIslands(), d.stepToNewIsland);
  };
  if (!t) {
    ok();  // without its tablet the trip starts at once rather than never
  } else {
    IDentity::entUI_Win = engine::EntityOf(t);
    ActorControllerIslands::tablet = t;
    // Visits the tablet and all its descendants. EntityOf is called here for its effect alone; its
    // result is dropped.
    std::function<void(GameObject*)> walk = [&](GameObject* o) {
      engine::EntityOf(o);
      for (auto& ch : o->Children()) walk(ch.get());
    };
    walk(t);
    // The OK button is expected as the first entry of the tablet's MonoGo list. If it is not
    // there, the reference stays null and the grow callback calls ok itself, so the trip does not
    // wait for a press that cannot come.
    auto* go = t->GetComponentInChildren<MonoGo>(true);
    GameObject* okObj = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
    engine::Ref<MonoMouseOnTriggerEnterButton> button = okObj ? okObj->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
    // The button stays off while the tablet grows and gets its action only when the 0.2 s are
    // over, so an early touch cannot end the stage.
    if (auto* b = button.Get()) b->interactable(false);
    HelperBuffers::AddResize(t, {1, 1, 1}, IslandTrip::kTabletGrowTime, TypeTween::Linear, [button, ok] {
      MonoMouseOnTriggerEnterButton* b = button.Get();
      if (!b) {
        ok();
        return;
      }
      b->interactable(true);
      b->SetAction([ok](Entity) { ok(); });
    });
  }
  {
    // A controller that has gone also ends the wait; otherwise nothing would be left to set the
    // flag it waits for.
    WaitUntil until{[self] {
      ActorControllerIslands* a = self.Get();
      return !a || a->cAI->Continue();
    }};
    co_await until;
  }
}

// ---- the boat leaves -----------------------------------------------------------------

BehaviourActorControllerIslands_step01::BehaviourActorControllerIslands_step01(ActorControllerIslands* a)
    : GenericBeh(a) {
  name = EnumAI::step01;
  trigger = [](Entity e, EnumAI n) { return Trigger(e, n, [] { return Step() == 1; }); };
  behaviour = [this](Entity, Entity, BehAction) { return Body(); };
}

Routine BehaviourActorControllerIslands_step01::Body() {
  // Pinned again although the tablet stage has done so, because a trip resumed from a save with
  // step 1 begins here.
  Pin();
  co_await WaitSeconds{IslandTrip::kPinWait};
  // The scene is named by the current island, which is still the one being left; step02 changes
  // the index later and then adds the new island's tile map.
  engine::SceneManager::Get().Remove(ConstHouse::TileMapScene(Islands().CurIslands()));
  co_await WaitSeconds{IslandTrip::kTileMapGone};
  HelperAnimator::AnimPlay(BoatAnimator(), "AnimBoatToNewIsland", 1);
  co_await WaitSeconds{IslandTrip::kBoatLeaves};
  // Written last, since it wakes step02. A trip cut short before this line plays the departure
  // again.
  Islands().stepToNewIsland = 2;
}

// ---- over the map to island 1 ----------------------------------------------------------

BehaviourActorControllerIslands_step02::BehaviourActorControllerIslands_step02(ActorControllerIslands* a)
    : GenericBeh(a) {
  name = EnumAI::step02;
  onepunchBeh = true;
  trigger = [](Entity e, EnumAI n) { return Trigger(e, n, [] { return Step() == 2; }); };
  behaviour = [this](Entity, Entity, BehAction) { return Body(); };
}

Routine BehaviourActorControllerIslands_step02::Body() {
  engine::Layer* layer = actor->layer;
  // Shared with each WaitAtMost below, which overwrites it, so it always tells about the latest
  // wait only.
  auto ok = std::make_shared<bool>(false);
  Pin();
  co_await WaitSeconds{IslandTrip::kPinWait};
  engine::Broadcast(AddNewLayer{"LayerMap", false});
  co_await layer->Run(WaitAtMost(layer, [] { return LayerMap::inst.Get() != nullptr; }, IslandTrip::kLoadBound, ok));
  if (!*ok) {
    engine::Log().error("the map did not open for the trip; sailing on without it");
  } else {
    co_await WaitSeconds{IslandTrip::kMapSettles};
    ActorMap_type_mapBack* back = IDentity::actorMap_type_mapBack.Get();
    // Without an island 1 on the map the target stays an empty entity, and the IsAlive test below
    // is what turns it away.
    Entity target = DataIslands::inst && DataIslands::inst->dictIslands.count(IslandTrip::kFirstTripIsland)
                        ? DataIslands::inst->dictIslands.at(IslandTrip::kFirstTripIsland)
                        : Entity{};
    if (back && engine::World::Get().IsAlive(target)) {
      // The entity is copied out because the check below runs over many frames, in which the
      // background actor may be destroyed.
      const Entity be = back->entity;
      UtilsProcessor::EnableBehaviour(be, EnumAI::MoveTo, target);
      // Waits for the glide to begin, not to end, and for 2 s at most. The outcome is not tested:
      // the clouds are opened either way.
      co_await layer->Run(WaitAtMost(
          layer, [be] { return UtilsProcessor::IsRunningBehaviour(be, EnumAI::MoveTo); }, IslandTrip::kGlideStartBound,
          ok));
      co_await WaitSeconds{IslandTrip::kCloudsWait};
      if (engine::World::Get().IsAlive(target)) UtilsProcessor::EnableBehaviour(target, EnumAI::OnOpen);
      co_await WaitSeconds{IslandTrip::kOpenWait};
    } else {
      engine::Log().error("the map has no background or no island 1 to glide to");
    }
  }
  // Set, not raised: a save taken from here on holds island 1 with step 2,
  // and running this step again must not sail one island further.
  Islands().CurIslands(IslandTrip::kFirstTripIsland);
  engine::Broadcast(AddNewLayer{"LayerGame", false});
  co_await layer->Run(WaitAtMost(
      layer, [] { return IslandLoaded() && !LayerMap::inst.Get(); }, IslandTrip::kLoadBound, ok));
  // Running out of time is fatal only when the island is missing. If it has loaded and just the
  // map is still open, the arrival goes on. Giving up sets the step to 0, so this behaviour is not
  // triggered again.
  if (!*ok && !IslandLoaded()) {
    engine::Log().error("the island did not load after the trip; touches are released");
    Unpin();
    Islands().stepToNewIsland = 0;
    co_return;
  }
  co_await WaitSeconds{IslandTrip::kArriveWait};
  // The boat is looked up afresh, as the game layer has been opened anew since the departure, and
  // the wait is as long as the animation reports itself to be.
  const float length = HelperAnimator::AnimPlay(BoatAnimator(), "AnimBoatToNewIslandEnd", 1);
  co_await WaitSeconds{length};
  co_await WaitSeconds{IslandTrip::kPinWait};
  engine::SceneManager::Get().Add(ConstHouse::TileMapScene(Islands().CurIslands()));
  Unpin();
  // Back to 0 only after the touches are released: this is the value that lets step00 watch the
  // new city for completion.
  Islands().stepToNewIsland = 0;
}

// ---- to the third island --------------------------------------------------------------

BehaviourActorControllerIslands_Location03_Inferno::BehaviourActorControllerIslands_Location03_Inferno(
    ActorControllerIslands* a)
    : GenericBeh(a) {
  name = EnumAI::step_Location03_Inferno;
  trigger = [](Entity e, EnumAI n) { return Trigger(e, n, [] { return Step() == IslandTrip::kStepToThird; }); };
  behaviour = [this](Entity, Entity, BehAction) { return Body(); };
}

Routine BehaviourActorControllerIslands_Location03_Inferno::Body() {
  engine::Layer* layer = actor->layer;
  auto ok = std::make_shared<bool>(false);
  // 104 is a step no trigger waits for, so the trip neither repeats nor offers another tablet.
  // Step and island are written with no wait between them and before the load, so a trip cut short
  // while loading resumes on the third island.
  Islands().stepToNewIsland = IslandTrip::kOnThird;
  Islands().CurIslands(IslandTrip::kThirdIsland);
  engine::Broadcast(AddNewLayer{"Location03_Inferno", false});
  co_await layer->Run(WaitAtMost(layer, IslandLoaded, IslandTrip::kLoadBound, ok));
  co_await WaitSeconds{IslandTrip::kPinWait};
  // Releases the pin set by the tablet stage, as this body sets none. The result of the load wait
  // is not consulted, so touches come back after 15 s at the latest, plus the short pause.
  Unpin();
}
