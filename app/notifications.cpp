/*
 * Builds the set of local notifications anew on each call of SetAllNotification. Old entries are
 * cancelled first, then the channel is registered, the texts are looked up and the reminders
 * scheduled, and last the hooks add their own entries. Fire times count from the moment of
 * scheduling.
 */
#include "app/notifications.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/localization.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/notifications.h"
#include "engine/scene.h"
#include "framework/random.h"

TARVELLE_REGISTER_COMPONENT(ActorMobileNotifications);

namespace {

// A missing term shows its key rather than an empty notification.
std::string Term(const char* key) {
  if (auto t = localization::LocalizationPackage::Get().GetTranslation(key)) return *t;
  engine::Log().warn("notification term '{}' missing", key);
  return key;
}

// The cast is needed because a duration in double seconds does not convert implicitly to the
// clock's own tick; fractions finer than a tick are cut off.
engine::Clock::time_point After(double seconds) {
  return engine::Clock::Now() +
         std::chrono::duration_cast<engine::Clock::time_point::duration>(std::chrono::duration<double>(seconds));
}

// The two lists meet without overlap: daily up to day 7, then every seventh day from 8 to 43, 13
// reminders in all.
constexpr double kDailyDays[] = {1, 2, 3, 4, 5, 6, 7};
constexpr double kWeeklyDays[] = {8, 15, 22, 29, 36, 43};

}  // namespace

void ActorMobileNotifications::Setup() {
  inst = this;
  // What the last run left scheduled goes: the next pause schedules anew.
  engine::Notifications::Get().CancelAll();
}

void ActorMobileNotifications::OnDestroy() {
  // Only the current instance clears the reference, so a successor stays registered.
  if (inst.Get() == this) inst = nullptr;
  engine::Actor::OnDestroy();
}

int ActorMobileNotifications::MinutesToAttackWarning(float offlineSecondsAttack) {
  const int32_t minutes = RoundHalfEven(static_cast<double>(offlineSecondsAttack / 60.0f));
  // Two minutes are added to the rounded time, so 600 seconds give 10 and then 12. Near the top of
  // the range the sum would overflow, so the largest value is returned instead.
  return minutes > INT32_MAX - 2 ? INT32_MAX : minutes + 2;
}

void ActorMobileNotifications::CreateNotificationChannel() {
  engine::Notifications::Get().RegisterChannel(
      {channelID, "Default Channel", "Generic notifications", engine::NotificationImportance::High});
}

void ActorMobileNotifications::CreateNotificationDays(const std::string& title, const std::string& text,
                                                      double fireTimeAddDays) {
  // Days become seconds here, at 86400 each.
  engine::Notifications::Get().Schedule({title, text, iconSmall, iconLarge, After(fireTimeAddDays * 86400.0)},
                                        channelID);
}

void ActorMobileNotifications::CreateNotificationMinutes(const std::string& title, const std::string& text,
                                                         double time) {
  engine::Notifications::Get().Schedule({title, text, iconSmall, iconLarge, After(time * 60.0)}, channelID);
}

void ActorMobileNotifications::SetAllNotification() {
  engine::Notifications::Get().CancelAll();
  // Registered before the first Schedule call, since each one names this channel.
  CreateNotificationChannel();

  Texts t;
  t.head1to7 = Term("txt_push_head_1to7Days");
  t.des1to7 = Term("txt_push_des_1to7Days");
  t.head7Up = Term("txt_push_head_7UpDays");
  t.des7Up = Term("txt_push_des_7UpDays");
  t.enemyAttack = Term("txt_push_enemyAttack");

  for (double d : kDailyDays) CreateNotificationDays(t.head1to7, t.des1to7, d);
  for (double d : kWeeklyDays) CreateNotificationDays(t.head7Up, t.des7Up, d);

  // Either hook may be unset. They run after the cancel, which would otherwise remove what they
  // add.
  if (spinsReminder) spinsReminder(*this, t);
  if (raidWarnings) raidWarnings(*this, t);
}
