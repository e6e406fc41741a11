#include "app/notifications.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/layer_app_data.h"
#include "app/localization.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/notifications.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "raids/save_shield.h"
#include "slots/const_slot_value.h"
#include "app/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorMobileNotifications);

namespace {

// A missing term shows its key rather than an empty notification.
std::string Term(const char* key) {
  if (auto t = localization::LocalizationPackage::Get().GetTranslation(key)) return *t;
  engine::Log().warn("notification term '{}' missing", key);
  return key;
}

engine::Clock::time_point After(double seconds) {
  return engine::Clock::Now() +
         std::chrono::duration_cast<engine::Clock::time_point::duration>(std::chrono::duration<double>(seconds));
}

constexpr double kDailyDays[] = {1, 2, 3, 4, 5, 6, 7};
constexpr double kWeeklyDays[] = {8, 15, 22, 29, 36, 43};

}  // namespace

void ActorMobileNotifications::Setup() {
  inst = this;
  // What the last run left scheduled goes: the next pause schedules anew.
  engine::Notifications::Get().CancelAll();
}

void ActorMobileNotifications::OnDestroy() {
  if (inst.Get() == this) inst = nullptr;
  engine::Actor::OnDestroy();
}

int ActorMobileNotifications::MinutesToFullSpins(int count, int cap) {
  if (count >= cap) return 0;
  const int step = ConstSlotValue::NewRotationCountUp();
  int refills = (cap - count + step - 1) / step;
  if (refills < 1) refills = 1;
  int minutes = static_cast<int>(ConstSlotValue::newRotationTimerMax * static_cast<float>(refills) / 60.0f);
  if (minutes % 5 != 0) minutes += 5 - minutes % 5;
  return minutes;
}

int ActorMobileNotifications::MinutesToAttackWarning(float offlineSecondsAttack) {
  const int32_t minutes = RoundHalfEven(static_cast<double>(offlineSecondsAttack / 60.0f));
  return minutes > INT32_MAX - 2 ? INT32_MAX : minutes + 2;
}

void ActorMobileNotifications::CreateNotificationChannel() {
  engine::Notifications::Get().RegisterChannel(
      {channelID, "Default Channel", "Generic notifications", engine::NotificationImportance::High});
}

void ActorMobileNotifications::CreateNotificationDays(const std::string& title, const std::string& text,
                                                      double fireTimeAddDays) {
  engine::Notifications::Get().Schedule({title, text, iconSmall, iconLarge, After(fireTimeAddDays * 86400.0)},
                                        channelID);
}

void ActorMobileNotifications::CreateNotificationMinutes(const std::string& title, const std::string& text,
                                                         double time) {
  engine::Notifications::Get().Schedule({title, text, iconSmall, iconLarge, After(time * 60.0)}, channelID);
}

void ActorMobileNotifications::SetDef() {
  DataSaveShield* shield = DataSaveShield::inst.get();
  if (!shield || !shield->defenses.empty()) return;
  if (!DataSaveGame::inst || DataSaveGame::inst->tooltipStep < ConstTooltips::stepFullEndEndTolltips) return;
  if (!planDefense) {
    engine::Log().warn("no raid planner: no raid planned at this pause");
    return;
  }
  shield->fullPriceRecovery = 0;
  planDefense();
  if (LayerAppData::inst && LayerAppData::inst->saveShield) LayerAppData::inst->saveShield->SaveDefenses();
  else engine::Log().error("raid plan not saved: the shield record is not registered");
}

void ActorMobileNotifications::SetAllNotification() {
  engine::Notifications::Get().CancelAll();
  CreateNotificationChannel();

  const std::string head1to7 = Term("txt_push_head_1to7Days");
  const std::string des1to7 = Term("txt_push_des_1to7Days");
  const std::string head7Up = Term("txt_push_head_7UpDays");
  const std::string des7Up = Term("txt_push_des_7UpDays");
  const std::string enemyAttack = Term("txt_push_enemyAttack");

  for (double d : kDailyDays) CreateNotificationDays(head1to7, des1to7, d);
  for (double d : kWeeklyDays) CreateNotificationDays(head7Up, des7Up, d);

  if (DataSaveSlotMachine::inst) {
    const int minutes = MinutesToFullSpins(DataSaveSlotMachine::inst->RotationCount(), ConstSlotValue::rotationMaxCount);
    if (minutes > 0) CreateNotificationMinutes(head1to7, des1to7, minutes);
  }

  SetDef();

  if (DataSaveShield* shield = DataSaveShield::inst.get(); shield && shield->fullPriceRecovery == 0)
    for (const SetDefense& d : shield->defenses)
      CreateNotificationMinutes(head1to7, enemyAttack, MinutesToAttackWarning(d.offlineSecondsAttack));
}
