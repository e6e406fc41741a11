#include "raids/offline_attacks.h"

#include <algorithm>
#include <vector>

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "framework/random.h"
#include "islands/house_tables.h"
#include "islands/save_records_world.h"
#include "raids/save_shield.h"

namespace {

const SetHouse* HomeHouse(const HouseMap* houses, int kind) {
  if (!houses) return nullptr;
  auto it = houses->find(kind);
  return it == houses->end() ? nullptr : it->second.get();
}

int HousePrice(int level, int kind) {
  const auto& table = ConstHouse::dictHousesPrices();
  auto row = table.find(level);
  if (row == table.end()) return 0;
  auto cell = row->second.find(kind);
  return cell == row->second.end() ? 0 : cell->second;
}

}  // namespace

void OfflineAttacks::SetDefense() {
  DataSaveShield& shield = save::LiveAsset(DataSaveShield::inst);
  DataGame& game = save::LiveAsset(DataGame::inst);
  const DataSaveGame& progress = save::LiveAsset(DataSaveGame::inst);
  RandomGenerator& rng = Rand::Set;

  shield.defenses = {};
  int shields = shield.ShieldRook();  // the stored count stays as it is

  auto worldIt = game.dictWorld.find(TagWorld::World0);
  const HouseMap* houses = worldIt == game.dictWorld.end() ? nullptr : &worldIt->second;

  std::vector<int> candidates;
  if (houses)
    for (const auto& [kind, house] : *houses)
      if (kind != TagHouse::HouseBoat && house && house->level >= 1) candidates.push_back(kind);

  const int n = std::min(static_cast<int>(candidates.size()), ConstHouse::maxAttackOnAs);
  // What the attacks can still take: each one takes from the gold the earlier
  // ones left, so the plan never takes more than the balance as a whole.
  // A balance below 0 would otherwise read as -1, a blocked attack.
  int32_t goldLeft = std::max<int32_t>(progress.valueGold, 0);
  float chance = ConstHouse::attackOnUsChanceAttack.first;
  float t = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Each quiet hour makes the next one likelier; the chance is not capped.
    for (;;) {
      t += ConstHouse::attackOnUsTimer;
      if (rng.Value() <= chance) break;
      chance += ConstHouse::attackOnUsChanceAttack.second;
    }
    chance = ConstHouse::attackOnUsChanceAttack.first;
    shield.markWasAttackOnlyRook = true;

    ::SetDefense attack;
    attack.offlineSecondsAttack = t;
    const int pick = rng.Range(0, static_cast<int32_t>(candidates.size()));
    attack.typeHouse = candidates[static_cast<size_t>(pick)];
    candidates.erase(candidates.begin() + pick);

    if (shields >= 1) {
      attack.stealMoney = -1;
      --shields;
    } else {
      const SetHouse* house = HomeHouse(houses, attack.typeHouse);
      const int price = HousePrice(house ? house->level : 0, attack.typeHouse);
      // Single precision on purpose: a price of 5 must give exactly 0.5, which rounds to 0.
      const float share = ConstHouse::attackOnUsCostResBilding * static_cast<float>(price);
      attack.stealMoney = std::min(RoundHalfEven(share), goldLeft);
      goldLeft -= attack.stealMoney;
    }
    shield.defenses.push_back(attack);
  }
  engine::Log().info("offline attacks planned: {}", shield.defenses.size());
}
