// The build panel's header and bonus texts, in the language of their first use.
#include "app/localization.h"
#include "engine/log.h"
#include "islands/house_tables.h"

namespace {
// The current language's text of a term; the key itself when the sheet lacks it.
std::string TermText(const char* term) {
  if (auto text = localization::LocalizationPackage::Get().GetTranslation(term)) return *text;
  engine::Log().warn("term '{}' has no text; its key is shown", term);
  return term;
}
}  // namespace

const std::map<int, SetHousesBonus>& ConstHouse::dictHousesBonusDes() {
  static const std::map<int, SetHousesBonus> t = [] {
    struct Row {
      const char *house, *bonus, *prefix, *suffix;
      std::pair<float, float> param;
    };
    const Row rows[] = {
        {"txt_UI_Bilding_header_01", "txt_bonus_HouseWorking", "-", "%", {0.05f, 0.05f}},
        {"txt_UI_Bilding_header_02", "txt_bonus_HouseBoat", "-", "%", {0.01f, 0.03f}},
        {"txt_UI_Bilding_header_03", "txt_bonus_HouseBarracks", "-", "%", {0.01f, 0.03f}},
        {"txt_UI_Bilding_header_04", "txt_bonus_HouseFence", "-", "%", {0.05f, 0.05f}},
        {"txt_UI_Bilding_header_05", "txt_bonus_HouseTown", "+", "%", {0.05f, 0.05f}},
        {"txt_UI_Bilding_header_06", "txt_bonus_HouseStorage", "-", "%", {0.05f, 0.01f}},
        {"txt_UI_Bilding_header_07", "txt_bonus_HouseTownHall", "+", "", {0.0f, 0.01f}},
    };
    std::map<int, SetHousesBonus> m;
    int kind = 0;
    for (const Row& r : rows) m[kind++] = {TermText(r.house), TermText(r.bonus), r.prefix, r.suffix, r.param};
    return m;
  }();
  return t;
}

