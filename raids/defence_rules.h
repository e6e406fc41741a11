#pragma once
// What the home defence shows and charges for the recorded attacks: the
// report's time and outcome texts, the repair prices, the attacks list kept
// beside the attackers, and the attacker of each repair row.
#include <cstdint>
#include <string>
#include <vector>

#include "raids/save_shield.h"

struct DefenceRules {
  // "02:00:00": whole hours (as many digits as they need), minutes and seconds
  // of the moment an attack fell after the pause.
  static std::string TimeText(double seconds);
  // The gold taken with the coin, or the intact or broken shield; empty for a
  // value no attack records.
  static std::string OutcomeText(int32_t stealMoney);
  // The icon a text's first inline sprite tag names ("" without one).
  static std::string SpriteTagName(const std::string& text);

  // Half of what the attacks took, rounded half to even. Blocked attacks took
  // nothing and count 0.
  static int32_t RepairPriceGold(const std::vector<SetDefense>& attacks);
  // A thousandth of the gold price, rounded half to even; never below 1.
  static int32_t RepairPriceCrystal(int32_t priceGold);

  // The attacks list, one entry per recorded attack with what it took (-1
  // blocked), made anew so that no entry keeps an earlier attack's amount.
  static void RebuildAttacksList();

  // One attacker row of the repair window.
  struct AttackerRow {
    std::string name;  // plain text
    std::string icon;  // Base64 picture; StaticFirebase::iconEmpty for none
    int32_t taken = 0;  // gold, 0 for a blocked attack
  };
  // Row i of the recorded attacks: the attacker read from the database when
  // there is one for it, otherwise a placeholder name and the empty picture.
  static AttackerRow Row(size_t i);
  static std::string PlaceholderName();
};
