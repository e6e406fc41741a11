/*
 * Turns recorded attacks into texts, prices and rows for the defence windows. RebuildAttacksList
 * writes the amounts into the shared attackers' list, and Row reads them back by the same index,
 * so position i must mean the same attack in both. The remaining helpers compute from their
 * arguments alone.
 */
#include "raids/defence_rules.h"

#include <cmath>

#include <fmt/format.h>

#include "app/const_tooltips.h"
#include "app/localization.h"
#include "framework/random.h"
#include "islands/house_tables.h"
#include "online/online_records.h"
#include "online/save_attackers.h"
#include "ui/const_staging.h"

// NaN, infinite and negative input becomes 0, which also avoids an undefined cast. For 7325.9 the
// whole seconds are 7325: 2 hours with 125 left, giving "02:02:05".
std::string DefenceRules::TimeText(double seconds) {
  // Whole seconds: a recorded moment never runs into the hours' digits.
  const int64_t t = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(seconds) : 0;
  const int64_t inHour = t % 3600;
  return fmt::format("{:02}:{:02}:{:02}", t / 3600, inHour / 60, inHour % 60);
}

std::string DefenceRules::OutcomeText(int32_t stealMoney) {
  if (stealMoney > 0) return fmt::format("{} <sprite=\"characterlevelcoin 1\" index=0>", stealMoney);
  if (stealMoney == 0) return "<sprite=\"rook\" index=0>";
  if (stealMoney == -1) return "<sprite=\"broken rook\" index=0>";
  return {};
}

std::string DefenceRules::SpriteTagName(const std::string& text) {
  const size_t tag = text.find("<sprite=\"");
  if (tag == std::string::npos) return {};
  // 9 is the length of the searched opening, so the name starts right after its quote. A tag whose
  // closing quote is missing yields an empty name.
  const size_t from = tag + 9;
  const size_t to = text.find('"', from);
  return to == std::string::npos ? std::string() : text.substr(from, to - from);
}

int32_t DefenceRules::RepairPriceGold(const std::vector<SetDefense>& attacks) {
  // The sum is 64-bit so that adding many 32-bit amounts cannot overflow. At a share of one half,
  // amounts 100, -1 and 1 sum to 101, and 50.5 rounds to 50.
  int64_t taken = 0;
  for (const SetDefense& d : attacks)
    if (d.stealMoney > 0) taken += d.stealMoney;
  return RoundHalfEven(static_cast<double>(ConstHouse::maxRestDestroyedBuildings) * static_cast<double>(taken));
}

int32_t DefenceRules::RepairPriceCrystal(int32_t priceGold) {
  // 1500 gold gives 1.5 and so 2 crystals; 400 gives 0, which the next line raises to 1.
  const int32_t c = RoundHalfEven(static_cast<double>(priceGold) * 0.001);
  return c <= 1 ? 1 : c;
}

void DefenceRules::RebuildAttacksList() {
  std::vector<listAttackersParams> list;
  if (DataSaveShield::inst) {
    list.reserve(DataSaveShield::inst->defenses.size());
    for (const SetDefense& d : DataSaveShield::inst->defenses) {
      listAttackersParams e;
      e.stealGold = d.stealMoney;
      list.push_back(e);
    }
  }
  // The new list replaces the old one whole. Without a DataSaveShield it is empty, so no old
  // amounts remain.
  SaveAttackers_static::listAlreadyAttacked = std::move(list);
}

std::string DefenceRules::PlaceholderName() {
  static constexpr const char* kTerm = "txt_attacker_unknown";
  if (auto text = localization::LocalizationPackage::Get().GetTranslation(kTerm)) return *text;
  return "Unknown raider";
}

DefenceRules::AttackerRow DefenceRules::Row(size_t i) {
  AttackerRow row;
  // The loaded list is kept for the whole call, so the size check and the read below use the same
  // one.
  const auto users = SaveAttackers_static::listAttackers.load();
  const bool staged = DataSaveGame::inst && DataSaveGame::inst->tooltipStep < ConstTooltips::stepEndTolltipsStart &&
                      DataSaveShield::inst && i < DataSaveShield::inst->defenses.size() &&
                      TutorialStaging::IsStagedAttack(DataSaveShield::inst->defenses[i]);
  if (staged) {
    // The tutorial's raid has a raider of its own: a new game has read no attackers.
    auto text = localization::LocalizationPackage::Get().GetTranslation("txt_tooltip_raider");
    row.name = text ? *text : "Captain Blackfin";
    row.icon = StaticFirebase::iconEmpty;
  } else if (users && i < users->size() && !(*users)[i].name.empty()) {
    const User& u = (*users)[i];
    row.name = u.name;
    row.icon = u.icon.empty() ? StaticFirebase::iconEmpty : u.icon;
  } else {
    row.name = PlaceholderName();
    row.icon = StaticFirebase::iconEmpty;
  }
  int32_t taken = 0;
  const auto& list = SaveAttackers_static::listAlreadyAttacked;
  // The rebuilt list comes first and the saved record is the fallback; an index outside both
  // leaves 0. A blocked attack's -1 is raised to 0 below.
  if (list && i < list->size()) taken = (*list)[i].stealGold;
  else if (DataSaveShield::inst && i < DataSaveShield::inst->defenses.size())
    taken = DataSaveShield::inst->defenses[i].stealMoney;
  row.taken = taken > 0 ? taken : 0;
  return row;
}
