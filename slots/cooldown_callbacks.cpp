#include "slots/cooldown_callbacks.h"

#include "app/cooldowns.h"
#include "app/save_live.h"
#include "engine/log.h"
#include "slots/const_slot_value.h"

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
  data.rotationCount(Plus(data.rotationCount(), CooldownsCallback::goldNewRotationCountUp));
  engine::Log().info(" !!!!!!!!!! rotationCount{0} max{1} ", data.rotationCount(),
                     DataSaveMachineGold::kRotationMaxCount);
  if (data.rotationCount() >= DataSaveMachineGold::kRotationMaxCount) return;
  SaveTimingsQueues::Enqueue(IDcooldowns::goldMashine,
                             Cooldown(DataSaveMachineGold::kRotationTimerMax, true, false));
}

}  // namespace

const CooldownsCallback::Table& CooldownsCallback::cooldownsCallback() {
  static const Table table{
      {IDcooldowns::attack, [] {}},
      {IDcooldowns::mashine, RefillMain},
      {IDcooldowns::goldMashine, RefillGold},
  };
  return table;
}

void CooldownsCallback::Run(IDcooldowns id) {
  const Table& table = cooldownsCallback();
  auto it = table.find(id);
  if (it == table.end()) {
    engine::Log().error("CooldownsCallback: no action for cooldown id {}", static_cast<int32_t>(id));
    return;
  }
  it->second();
}
