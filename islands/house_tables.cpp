/*
 * Holds the fixed data of the houses: starting records, scene names and the prices of the next
 * level. Price tables are keyed by target level first and by kind second, and are built once on
 * first use. The price calls take the current level, look one row higher and return empty when
 * nothing is for sale, which HouseOffer::For treats as the top level.
 */
#include "islands/house_tables.h"

// The map is constant but the records behind its shared pointers are not: a change made through
// one caller is seen by the others.
const HouseMap& World::dictHousesWorld00() {
  static const HouseMap table = [] {
    HouseMap m;
    for (int kind = 0; kind <= 6; ++kind) m.emplace(kind, std::make_shared<SetHouse>());
    return m;
  }();
  return table;
}

const std::map<int, std::string>& ConstHouse::dictIsland() {
  static const std::map<int, std::string> t{{0, "LayerGame"}, {1, "LayerGame"}, {2, "Location03_Inferno"}};
  return t;
}

const std::map<int, std::string>& ConstHouse::dictTileMap() {
  static const std::map<int, std::string> t{
      {0, "LayerTileMap"}, {1, "LayerTileMap"}, {2, "LayerTileMap_Location03_Inferno"}};
  return t;
}

const std::string& ConstHouse::IslandScene(int island) {
  auto& t = dictIsland();
  auto it = t.find(island);
  // An island without an entry falls back to island 0, so entry 0 must stay in the table or at()
  // throws.
  return it != t.end() ? it->second : t.at(0);
}

const std::string& ConstHouse::TileMapScene(int island) {
  auto& t = dictTileMap();
  auto it = t.find(island);
  return it != t.end() ? it->second : t.at(0);
}

namespace {
std::map<int, int> Level(int every, int boat, int townHall) {
  std::map<int, int> m;
  for (int k = 0; k <= 6; ++k) m[k] = every;
  // Kinds 1 and 6 overwrite the common price filled in above.
  m[1] = boat;
  m[6] = townHall;
  return m;
}
}  // namespace

const std::map<int, std::map<int, int>>& ConstHouse::dictHousesPrices() {
  static const std::map<int, std::map<int, int>> t = [] {
    std::map<int, std::map<int, int>> m;
    m[1] = Level(2000, 100, 5);
    // Level 2 costs 10000 and level 10 costs 90000, the same for all kinds; only level 1 differs
    // by kind.
    for (int level = 2; level <= 10; ++level) m[level] = Level((level - 1) * 10000, (level - 1) * 10000, (level - 1) * 10000);
    return m;
  }();
  return t;
}

const std::map<int, std::map<int, int>>& ConstHouse::dictHousesPricesLocation03_Inferno() {
  static const std::map<int, std::map<int, int>> t = [] {
    std::map<int, std::map<int, int>> m;
    // Runs from 100000 to 140000. There is no row 6, so a house at level 5 gets no further price.
    for (int level = 1; level <= 5; ++level) {
      int p = 100000 + (level - 1) * 10000;
      m[level] = Level(p, p, p);
    }
    return m;
  }();
  return t;
}

const std::map<int, std::map<int, int>>& ConstHouse::crystalPriceHouses() {
  static const std::map<int, std::map<int, int>> t = [] {
    std::map<int, std::map<int, int>> m;
    m[1] = Level(2, 1, 5);
    for (int level = 2; level <= 10; ++level) m[level] = Level((level - 1) * 10, (level - 1) * 10, (level - 1) * 10);
    return m;
  }();
  return t;
}

namespace {
std::optional<int> Lookup(const std::map<int, std::map<int, int>>& table, int kind, int level) {
  auto row = table.find(level);
  if (row == table.end()) return std::nullopt;
  auto cell = row->second.find(kind);
  if (cell == row->second.end()) return std::nullopt;
  return cell->second;
}
}  // namespace

std::optional<int> ConstHouse::NextPriceGold(int kind, int level, int island) {
  return Lookup(IsThirdIsland(island) ? dictHousesPricesLocation03_Inferno() : dictHousesPrices(), kind, level + 1);
}

std::optional<int> ConstHouse::NextPriceCrystal(int kind, int level, int island) {
  if (IsThirdIsland(island)) {
    auto gold = NextPriceGold(kind, level, island);
    if (!gold) return std::nullopt;
    // Derived from the gold price: 120000 gold for level 3 gives 120 crystals.
    return *gold / 1000;
  }
  return Lookup(crystalPriceHouses(), kind, level + 1);
}

const char* TagHouse::KeyOf(int kind) {
  static const char* const keys[] = {"working", "boat", "barracks", "fence", "town", "storage", "townHall"};
  return kind >= 0 && kind < 7 ? keys[kind] : "?";
}
