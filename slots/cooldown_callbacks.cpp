#include "slots/cooldown_callbacks.h"

#include "app/cooldowns.h"
#include "app/save_live.h"
#include "engine/log.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

namespace {

// Adds without wrapping past the largest count.
int32_t Plus(int32_t count, int32_t add) {
  return count > INT32_MAX - add ? INT32_MAX : count + add;
}

void RefillMain() {
  DataSaveSlotMachine& data = save::LiveAsset(DataSaveSlotMachine::inst);
  data.RotationCount(Plus(data.RotationCount(), ConstSlotValue::NewRotationCountUp()));
  // The cap is read now: the subscription may have moved it.
  if (data.RotationCount() >= ConstSlotValue::rotationMaxCount) return;
  SaveTimingsQueues::Enqueue(IDcooldowns::mashine, Cooldown(ConstSlotValue::newRotationTimerMax, true, false));
}

void RefillGold() {
  DataSaveMachineGold& data = save::LiveAsset(DataSaveMachineGold::inst);
  data.rotationCount(Plus(data.rotationCount(), CooldownRefills::goldNewRotationCountUp));
  engine::Log().info(" !!!!!!!!!! rotationCount{0} max{1} ", data.rotationCount(),
                     DataSaveMachineGold::kRotationMaxCount);
  if (data.rotationCount() >= DataSaveMachineGold::kRotationMaxCount) return;
  SaveTimingsQueues::Enqueue(IDcooldowns::goldMashine,
                             Cooldown(DataSaveMachineGold::kRotationTimerMax, true, false));
}

// The machines' refills; the raid's timer only has to run out.
const bool refills = CooldownsCallback::Set(IDcooldowns::attack, [] {}) &&
                     CooldownsCallback::Set(IDcooldowns::mashine, RefillMain) &&
                     CooldownsCallback::Set(IDcooldowns::goldMashine, RefillGold);

}  // namespace
