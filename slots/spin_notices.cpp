// The machines' part of the notifications set at a pause: the reminder that
// the main machine's spins are full again.
#include "app/notifications.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

namespace {

// Whole minutes until the main machine is full, counting every refill as a
// full period and rounded up to a multiple of 5; 0 when it is full already.
int MinutesToFullSpins(int count, int cap) {
  if (count >= cap) return 0;
  const int step = ConstSlotValue::NewRotationCountUp();
  int refills = (cap - count + step - 1) / step;
  if (refills < 1) refills = 1;
  int minutes = static_cast<int>(ConstSlotValue::newRotationTimerMax * static_cast<float>(refills) / 60.0f);
  if (minutes % 5 != 0) minutes += 5 - minutes % 5;
  return minutes;
}

void SpinsReminder(ActorMobileNotifications& n, const ActorMobileNotifications::Texts& t) {
  if (!DataSaveSlotMachine::inst) return;
  const int minutes = MinutesToFullSpins(DataSaveSlotMachine::inst->RotationCount(), ConstSlotValue::rotationMaxCount);
  if (minutes > 0) n.CreateNotificationMinutes(t.head1to7, t.des1to7, minutes);
}

const bool installed = (ActorMobileNotifications::spinsReminder = &SpinsReminder, true);

}  // namespace
