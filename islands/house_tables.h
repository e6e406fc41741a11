#pragma once
// House kinds, the record of one house, the home city's start table and the
// island, price and raid constants. Built on first use, never changed after.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct TagHouse {
  static constexpr int HouseWorking = 0;
  static constexpr int HouseBoat = 1;
  static constexpr int HouseBarracks = 2;
  static constexpr int HouseFence = 3;
  static constexpr int HouseTown = 4;
  static constexpr int HouseStorage = 5;
  static constexpr int HouseTownHall = 6;
  static constexpr int island = 7;
  // The scene object name of each kind ("working", "boat", ...); "?" for none.
  static const char* KeyOf(int kind);
};

struct TagWorld {
  static constexpr int World0 = 0;
};

struct SetHouse {
  int level = 0;
  int priceUpgrade = 0;
  bool onDestroyed = false;
  int stealMoney = 0;
  friend bool operator==(const SetHouse&, const SetHouse&) = default;
};

// Kind -> house; records are shared, so a table holds pointers.
using HouseMap = std::map<int, std::shared_ptr<SetHouse>>;

struct World {
  // Seven level-0 houses, kinds 0 to 6; the very records the city starts with.
  static const HouseMap& dictHousesWorld00();
};

struct SetHousesBonus {
  std::string desHouse, desBonus, desPrefixValue, desSuffixValue;
  std::pair<float, float> param;
};

struct ConstHouse {
  static const std::map<int, std::string>& dictIsland();
  static const std::map<int, std::string>& dictTileMap();
  static constexpr float speedMovePanelBuild = 0.3f;
  static constexpr std::array<int, 3> maxLevelHouse{5, 10, 5};
  static constexpr float timerAttack = 900;
  static constexpr float attackOnUsTimer = 3600;
  static constexpr int maxAttackOnAs = 6;
  static constexpr float maxRestDestroyedBuildings = 0.5f;
  static constexpr std::pair<float, float> attackOnUsChanceAttack{0.1f, 0.05f};
  static constexpr float attackOnUsCostResBilding = 0.1f;
  // level reached -> kind -> price
  static const std::map<int, std::map<int, int>>& dictHousesPrices();
  static const std::map<int, std::map<int, int>>& dictHousesPricesLocation03_Inferno();
  static const std::map<int, std::map<int, int>>& crystalPriceHouses();
  // Header and bonus texts in the language of the first use (a missing term
  // shows its key).
  static const std::map<int, SetHousesBonus>& dictHousesBonusDes();

  static bool IsThirdIsland(int island) { return IslandScene(island) == "Location03_Inferno"; }
  // The price of level `level` + 1 of a kind on an island, in gold and in
  // crystals (the third island's crystal price is its gold price / 1000);
  // nothing for a level the island's table does not sell.
  static std::optional<int> NextPriceGold(int kind, int level, int island);
  static std::optional<int> NextPriceCrystal(int kind, int level, int island);

  // The island index's scenes; an index outside 0..2 falls back to island 0.
  static const std::string& IslandScene(int island);
  static const std::string& TileMapScene(int island);
};
