/*
 * Turns game events into analytics names and sends them. Nearly every call ends in SendEvent,
 * which repeats one name to four sinks; the purchase call goes to the social sink directly because
 * it carries a price and a currency.
 */
#include "app/analytics.h"

#include <array>
#include <utility>

#include "app/save_live.h"
#include "app/save_one_time_flags.h"
#include "engine/analytics.h"

using engine::Analytics;
using engine::AnalyticsSink;

std::string StaticMetricaEvent::LevelUpEventName(int levelNum) {
  static const std::string prefix = "custom_game_level_";
  // Exact levels end at 10: 10 gives custom_game_level_10, while 11 already falls into 11_15.
  if (levelNum <= 10) return prefix + std::to_string(levelNum);
  // Upper bound of each band and its name.
  static const std::array<std::pair<int, const char*>, 10> bands{{
      {15, "11_15"},
      {20, "16_20"},
      {25, "21_25"},
      {30, "26_30"},
      {40, "31_40"},
      {50, "41_50"},
      {75, "51_75"},
      {100, "76_100"},
      {150, "101_150"},
      {200, "151_200"},
  }};
  // The first bound not below the level wins, so the bands must stay in ascending order: 40 gives
  // 31_40 and 41 gives 41_50.
  for (const auto& [upTo, band] : bands)
    if (levelNum <= upTo) return prefix + band;
  return {};
}

void StaticMetricaEvent::SendEvent(const std::string& nameEvent) {
  Analytics& a = Analytics::Get();
  a.Send(AnalyticsSink::Metrics, nameEvent);
  a.Send(AnalyticsSink::Social, nameEvent);
  a.Send(AnalyticsSink::Cloud, nameEvent);
  a.Send(AnalyticsSink::Attribution, nameEvent);
}

void StaticMetricaEvent::SendMetricaEvent_LevelUp(int levelNum) { SendEvent(LevelUpEventName(levelNum)); }

void StaticMetricaEvent::SendMetricaEvent_Shop(const std::string& idProduct) {
  // Two events go out per call, one for the product and one that counts purchases of any kind.
  SendEvent("custom_shop_" + idProduct);
  SendEvent("custom_shop_any");
}

void StaticMetricaEvent::SendMetricaEvent_AttackCompleted() { SendEvent("custom_attack_completed"); }

void StaticMetricaEvent::Sendcustom_firstopen_and_firstanybuy() {
  DataSaveSpecial00& flags = save::LiveAsset(DataSaveSpecial00::inst);
  if (flags.onCustom_firstopen_and_firstanybuy) return;
  // Set before sending, so that a further call finds the flag and returns.
  flags.onCustom_firstopen_and_firstanybuy = true;
  SendEvent("custom_firstopen_and_firstanybuy");
}

void StaticMetricaEvent::SendMetricaEvent_Bunner(const std::string& idProduct) {
  SendEvent("custom_show_banner_" + idProduct);
}

void StaticMetricaEvent::SendMetricaEvent_ShowADS() { SendEvent("custom_ads_slots_up"); }

void StaticMetricaEvent::SendMetricaEvent_RunGoldMashine() { SendEvent("custom_run_gold_mashine"); }

void StaticMetricaEvent::SendMetricaEvent_custom_crystal_bought_something() {
  SendEvent("custom_crystal_bought_something");
}

void StaticMetricaEvent::SendFB_LogPurchase(float itemPriceGooglePlay, const std::string& itemISO,
                                            const std::string& /*itemNameGooglePlay*/) {
  // Widening keeps the float's rounding: a price of 4.99 goes out as about 4.9899998.
  Analytics::Get().Send(AnalyticsSink::Social, "fb_mobile_purchase", static_cast<double>(itemPriceGooglePlay),
                        {{"fb_currency", itemISO}});
}
