/*
 * Refills the gold machine's spins from a countdown kept in the save record. The timer behaviour
 * counts down by the layer's frame time and ends in RotationUp; the online behaviour wakes when
 * offLineTimer is set and turns that absence into refills or a shorter countdown. Both work on the
 * same rotationTimer, which is why the countdown must stop before the credit is applied.
 */
#include "slots/timer_machine_gold.h"

#include <algorithm>
#include <cmath>

#include "app/save_live.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "slots/const_gold_mashine.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(ActorTimerMachineGold);

using engine::NextFrame;
using engine::WaitUntil;

namespace {

DataSaveMachineGold& Gold() { return save::LiveAsset(DataSaveMachineGold::inst); }
// True for any count below rotationMaxCount.
bool NoneLeft() { return Gold().rotationCount() < Const_GoldMashine::rotationMaxCount; }

}  // namespace

ActorTimerMachineGold_timer::ActorTimerMachineGold_timer(ActorTimerMachineGold* a) : GenericBeh(a) { Set(); }

void ActorTimerMachineGold_timer::Set() {
  name = EnumAI::timer;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
  trigger = [this](Entity e, EnumAI) { return Trigger(e); };
  // The absence credit takes over at once: the running countdown stops.
  killBehaviour = [](Entity e) {
    UtilsProcessor::StopThisBehOld(e);
    return true;
  };
}

Routine ActorTimerMachineGold_timer::Trigger(Entity e) {
  // A countdown left over in the record wakes it even when the machine is full; RotationUp then
  // adds nothing.
  co_await WaitUntil{[] { return Gold().rotationTimer() != 0 || NoneLeft(); }};
  UtilsProcessor::EnableBehaviour(e, EnumAI::timer);
}

Routine ActorTimerMachineGold_timer::Behaviour() {
  engine::LayerRef<> clock = actor->layer;
  // Only a timer at 0 gets a full period; a saved value such as 3600 goes on from 3600.
  if (NoneLeft() && Gold().rotationTimer() == 0) Gold().rotationTimer(Const_GoldMashine::rotationTimerMax);
  while (Gold().rotationTimer() > 0) {
    // Fetched again each frame because the layer can go away between frames; without one the
    // countdown stands still.
    engine::Layer* l = clock.Get();
    Gold().rotationTimer(Gold().rotationTimer() - (l ? l->DeltaTime() : 0.0f));
    co_await NextFrame{};
  }
  ActorTimerMachineGold::RotationUp();
}

ActorTimerMachineGold_online::ActorTimerMachineGold_online(ActorTimerMachineGold* a) : GenericBeh(a) { Set(); }

void ActorTimerMachineGold_online::Set() {
  name = EnumAI::online;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
  trigger = [this](Entity e, EnumAI) { return Trigger(e); };
}

Routine ActorTimerMachineGold_online::Trigger(Entity e) {
  co_await WaitUntil{[] { return Gold().offLineTimer > 0; }};
  co_await NextFrame{};
  // A full machine has no use for the absence, so it is dropped and cannot be credited later.
  if (!NoneLeft()) {
    Gold().offLineTimer = 0;
    co_return;
  }
  UtilsProcessor::EnableBehaviour(e, EnumAI::online);
}

Routine ActorTimerMachineGold_online::Behaviour() {
  DataSaveMachineGold& g = Gold();
  // Worked out before the timer is changed below, since the result depends on the time that was
  // left.
  const int32_t n = ActorTimerMachineGold::RefillsIn(g.rotationTimer(), g.offLineTimer);
  engine::Log().info("  countNewRotaion = {0} ", n);
  if (n > 0) {
    g.rotationTimer(0);
    for (int32_t i = 0; i < n && NoneLeft(); ++i) {
      ActorTimerMachineGold::RotationUp();
      engine::Log().info(" !!!!!!!!!!! DataSaveMachineGold.inst.rotationCount = {0} ", g.rotationCount());
    }
  } else {
    // No refill was reached: with 5000 s left and 2000 s away, 3000 s remain.
    g.rotationTimer(g.rotationTimer() - g.offLineTimer);
  }
  // Cleared once used, or the trigger would credit the same absence again.
  g.offLineTimer = 0;
  co_await NextFrame{};
}

void ActorTimerMachineGold::Setup() {
  ParentActorAI::Setup();
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorTimerMachineGold_timer>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorTimerMachineGold_online>(this));
}

void ActorTimerMachineGold::RotationUp() {
  if (NoneLeft()) Gold().rotationCount(Gold().rotationCount() + Const_GoldMashine::newRotationCountUp);
}

// With 1000 s left and 90000 s away, 89000 / 86400 rounds up to 2: the steps at 1000 and 87400
// both lie below 90000. The negated test also returns 0 if either time is not a number.
int32_t ActorTimerMachineGold::RefillsIn(float timer, float offLineTimer) {
  if (!(timer < offLineTimer)) return 0;
  // One spin is all a refill can bring: more steps change nothing.
  const double steps = std::ceil((static_cast<double>(offLineTimer) - timer) / Const_GoldMashine::rotationTimerMax);
  return static_cast<int32_t>(std::min<double>(steps, 1000.0));
}
