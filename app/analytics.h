#pragma once
// The game's one way into analytics: each call builds event names and hands
// each name to all four services. Names carry the information; only the
// purchase event has a value and a parameter.
#include <string>

struct StaticMetricaEvent {
  // The name for reaching city level `levelNum`: the level itself up to 10,
  // then a band; empty above 200, where no band is defined.
  static std::string LevelUpEventName(int levelNum);

  static void SendEvent(const std::string& nameEvent);
  static void SendMetricaEvent_LevelUp(int levelNum);
  static void SendMetricaEvent_Shop(const std::string& idProduct);
  static void SendMetricaEvent_AttackCompleted();
  // Once per installation: the flag lives in "SaveSpecial00".
  static void Sendcustom_firstopen_and_firstanybuy();
  static void SendMetricaEvent_Bunner(const std::string& idProduct);
  static void SendMetricaEvent_ShowADS();
  static void SendMetricaEvent_RunGoldMashine();
  static void SendMetricaEvent_custom_crystal_bought_something();
  // Social network only; the product name is not sent.
  static void SendFB_LogPurchase(float itemPriceGooglePlay, const std::string& itemISO,
                                 const std::string& itemNameGooglePlay);
};
