#pragma once
// Local notifications: at every pause the whole set is cancelled and rebuilt
// (return reminders, the spins-full reminder, one warning per planned raid);
// the raids themselves are planned first, before the records are written. The
// machines and the raids add their parts through hooks they fill at start-up.
#include <functional>
#include <string>

#include "engine/object.h"

class ActorMobileNotifications : public engine::Actor {
 public:
  static inline engine::Ref<ActorMobileNotifications> inst;
  static constexpr const char* channelID = "channel_id";
  static constexpr const char* iconSmall = "icon_0";
  static constexpr const char* iconLarge = "icon_1";

  // Plans the raids on the home island for the time away (fills
  // DataSaveShield::inst->defenses). The raid planner is not in the game yet:
  // until it hooks in here, no raid is planned at pause.
  static inline std::function<void()> planDefense;

  // The texts of the set, looked up once per pause.
  struct Texts {
    std::string head1to7, des1to7, head7Up, des7Up, enemyAttack;
  };
  // After the return reminders, in this order: the machines' spins-full
  // reminder, then the raids' plan and one warning per planned raid.
  static inline void (*spinsReminder)(ActorMobileNotifications& n, const Texts& t) = nullptr;
  static inline void (*raidWarnings)(ActorMobileNotifications& n, const Texts& t) = nullptr;

  void Setup() override;
  void OnDestroy() override;

  void SetAllNotification();
  void CreateNotificationChannel();
  void CreateNotificationDays(const std::string& title, const std::string& text, double fireTimeAddDays);
  void CreateNotificationMinutes(const std::string& title, const std::string& text, double time);
  // Minutes from the pause to a raid's warning.
  static int MinutesToAttackWarning(float offlineSecondsAttack);
};
