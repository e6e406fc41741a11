#pragma once
// Local notifications: at every pause the whole set is cancelled and rebuilt
// (return reminders, the spins-full reminder, one warning per planned raid);
// the raids themselves are planned here first, before the records are written.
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

  void Setup() override;
  void OnDestroy() override;

  void SetAllNotification();
  void CreateNotificationChannel();
  void CreateNotificationDays(const std::string& title, const std::string& text, double fireTimeAddDays);
  void CreateNotificationMinutes(const std::string& title, const std::string& text, double time);
  // Plans and saves the raids when none are pending and the tutorial is done.
  void SetDef();

  // Whole minutes until the main machine is full, counting every refill as a
  // full period and rounded up to a multiple of 5; 0 when it is full already.
  static int MinutesToFullSpins(int count, int cap);
  // Minutes from the pause to a raid's warning.
  static int MinutesToAttackWarning(float offlineSecondsAttack);
};
