// The home defence's keys of the "raid" state section: the recorded attacks,
// the attackers the repair rows name, the report and the repair window.
#include <nlohmann/json.hpp>

#include "app/identity.h"
#include "islands/house_tables.h"
#include "online/save_attackers.h"
#include "raids/attack_report.h"
#include "raids/defence_rules.h"
#include "raids/raid_state.h"
#include "raids/repair_window.h"
#include "raids/save_shield.h"

namespace {

// Accepts null, so callers can pass a lookup's result straight in; an object that exists but is
// hidden by a parent counts as closed.
bool Open(const engine::ObjComponent* c) {
  return c && c->gameObject && !c->gameObject->Destroyed() && c->gameObject->ActiveInHierarchy();
}

void HomeDefence(nlohmann::ordered_json& j) {
  // An empty list used when there is no save, so the loops below need no null check. It must live
  // as long as the reference to it.
  const std::vector<SetDefense> none;
  const std::vector<SetDefense>& attacks = DataSaveShield::inst ? DataSaveShield::inst->defenses : none;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (size_t i = 0; i < attacks.size(); ++i) {
    const SetDefense& d = attacks[i];
    list.push_back({{"time", d.offlineSecondsAttack}, {"stealMoney", d.stealMoney}, {"typeHouse", TagHouse::KeyOf(d.typeHouse)}});
    // Names are pushed in step with the attacks, so entry i of "attackers" belongs to entry i of
    // "attacks".
    names.push_back(DefenceRules::Row(i).name);
  }
  j["attacks"] = std::move(list);
  j["attackers"] = std::move(names);
  nlohmann::ordered_json taken = nlohmann::ordered_json::array();
  // These amounts come from the rebuilt list, not from the records, so a difference between
  // "attacksList" and "attacks" shows that the two are out of step. A blocked attack stays -1
  // here.
  if (const auto& l = SaveAttackers_static::listAlreadyAttacked)
    for (const listAttackersParams& e : *l) taken.push_back(e.stealGold);
  j["attacksList"] = std::move(taken);

  ActorUIDefense* report = IDentity::actorUIDefense.Get();
  nlohmann::ordered_json r;
  r["open"] = Open(report);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  // The shorter of attacks and panels sets the row count: 3 attacks on 5 panels give 3 rows. A
  // text that is missing is written as "".
  if (Open(report))
    for (size_t i = 0; i < attacks.size() && i < report->panelsSetTxt.size(); ++i) {
      auto text = [&](size_t k) {
        engine::TextMesh* t = NumAt(report->panelsSetTxt[i], k);
        return t ? t->text : std::string();
      };
      rows.push_back({{"time", text(0)}, {"dots", text(1)}, {"outcome", text(2)}});
    }
  r["rows"] = std::move(rows);
  j["report"] = std::move(r);

  ActorUIDefense1* repair = IDentity::actorUIDefense1.Get();
  nlohmann::ordered_json p;
  p["open"] = Open(repair);
  // While the window is up, the prices it holds; otherwise what a repair would cost now.
  const int32_t gold = Open(repair) ? repair->priceRecoveryGold : DefenceRules::RepairPriceGold(attacks);
  p["priceGold"] = gold;
  // Both prices come from the same source: the open window's pair, or a crystal price derived from
  // the gold computed just above.
  p["priceCrystal"] = Open(repair) ? repair->priceRecoveryCrystal : DefenceRules::RepairPriceCrystal(gold);
  j["repair"] = std::move(p);
  j["shields"] = DataSaveShield::inst ? DataSaveShield::inst->ShieldRook() : 0;
}

const bool added = raid_state::Add(HomeDefence);

}  // namespace
