/*
 * Refills the main machine's spins up to a cap, from a countdown kept in the save record. The
 * starter arms the countdown, the timer behaviour runs it down by the layer's frame time, and
 * RotationUp adds the spins. When offLineTimer is set, the online behaviour converts the absence
 * into refills or takes it off the countdown. All of them share NewRotationTimer, so the running
 * countdown has to give way before an absence is credited.
 */
#include "slots/timer_slot_machine.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/scene.h"
#include "framework/marks.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(ActorTimerSlotMachine);

using engine::Entity;
using engine::NextFrame;
using engine::WaitUntil;

namespace {

DataSaveSlotMachine& Data() { return save::LiveAsset(DataSaveSlotMachine::inst); }
bool BelowCap() { return Data().RotationCount() < ConstSlotValue::rotationMaxCount; }

// A countdown of 0 below the cap starts a new one.
void ArmCountdown() {
  // Both tests matter: a full machine starts no countdown, and one already running is not set back
  // to a full period.
  if (BelowCap() && Data().NewRotationTimer() == 0) Data().NewRotationTimer(ConstSlotValue::newRotationTimerMax);
}

engine::Routine AI_Starter() {
  ArmCountdown();
  co_await NextFrame{};
}

engine::Routine Trigger_OnTimer(Entity e) {
  // A countdown left in the record resumes even at the cap, where RotationUp changes nothing.
  co_await WaitUntil{[] { return Data().NewRotationTimer() != 0 || BelowCap(); }};
  UtilsProcessor::EnableBehaviour(e, EnumAI::timer);
  co_await NextFrame{};
}

engine::Routine OnTimer(engine::Layer* layer) {
  ArmCountdown();
  while (Data().NewRotationTimer() > 0) {
    Data().NewRotationTimer(Data().NewRotationTimer() - layer->DeltaTime());
    co_await NextFrame{};
  }
  ActorTimerSlotMachineAI::RotationUp();
}

engine::Routine Trigger_Online(Entity e) {
  co_await WaitUntil{[] { return Data().offLineTimer > 0; }};
  co_await NextFrame{};
  // At the cap the absence is thrown away, so it cannot turn into spins once some have been spent.
  if (!BelowCap()) {
    Data().offLineTimer = 0;
    co_return;
  }
  UtilsProcessor::EnableBehaviour(e, EnumAI::online);
}

engine::Routine Online() {
  DataSaveSlotMachine& d = Data();
  const int32_t n = ActorTimerSlotMachineAI::RefillsIn(d.NewRotationTimer(), d.offLineTimer);
  if (n > 0) {
    // Set to 0 so that the next countdown is armed with a full period if the machine is still
    // below the cap. Refills left over when the loop reaches the cap are dropped.
    d.NewRotationTimer(0);
    for (int32_t i = 0; i < n && BelowCap(); ++i) ActorTimerSlotMachineAI::RotationUp();
  } else {
    d.NewRotationTimer(d.NewRotationTimer() - d.offLineTimer);
  }
  // The trigger waits for a value above 0, so leaving it set would credit the same absence twice.
  d.offLineTimer = 0;
  co_await NextFrame{};
}

}  // namespace

ActorTimerSlotMachineAI::ActorTimerSlotMachineAI(ActorTimerSlotMachine* owner) : GenericActor(owner) { Set(); }

void ActorTimerSlotMachineAI::RotationUp() {
  DataSaveSlotMachine& d = Data();
  if (!BelowCap()) return;
  // The sum can pass the cap when the count is less than one step below it, so it is cut to the
  // cap exactly.
  const int32_t up = d.RotationCount() + ConstSlotValue::NewRotationCountUp();
  d.RotationCount(up > ConstSlotValue::rotationMaxCount ? ConstSlotValue::rotationMaxCount : up);
}

// The first refill falls when the timer runs out, each further one a period later. With 100 s left
// and an absence of 100 s plus 2.5 periods, 2.5 rounds up to 3 refills.
int32_t ActorTimerSlotMachineAI::RefillsIn(float timer, float offLineTimer) {
  if (!(timer < offLineTimer)) return 0;
  // Never more than a full machine: the rest would be cut by the cap anyway.
  const double steps = std::ceil((static_cast<double>(offLineTimer) - timer) / ConstSlotValue::newRotationTimerMax);
  return static_cast<int32_t>(std::min<double>(steps, ConstSlotValue::rotationMaxCountBunnerUp));
}

// Needs the owner's cAI to exist already, as it is dereferenced at once and receives both
// behaviours.
void ActorTimerSlotMachineAI::Set() {
  ActorTimerSlotMachine* a = actor;
  ComponentAI& c = *a->cAI;
  engine::Layer* l = a->layer;
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::timer, [l](Entity, Entity, BehAction) { return OnTimer(l); },
             [](Entity e, EnumAI) { return Trigger_OnTimer(e); }, false,
             // The absence credit takes over at once: the running countdown stops.
             [](Entity e) {
               UtilsProcessor::StopThisBehOld(e);
               return true;
             }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::online, [](Entity, Entity, BehAction) { return Online(); },
                                                [](Entity e, EnumAI) { return Trigger_Online(e); }));
  // Without a layer the starter does not run, and arming is left to the timer behaviour.
  if (l) c.handleStarter = l->Run(AI_Starter());
}

void ActorTimerSlotMachine::Configure(const nlohmann::json& j) {
  // Without the key the present tags stay; Setup reads them, so they must be set before it runs.
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorTimerSlotMachine::Setup() {
  for (int tag : tags) Tags::Add(entity, tag);
  // Must come before the next line, whose constructor calls Set and adds to this component.
  cAI = &engine::World::Get().Add<ComponentAI>(entity);
  ai = std::make_unique<ActorTimerSlotMachineAI>(this);
}
