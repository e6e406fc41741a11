#pragma once
// The city's data asset (houses per world, the raid in progress) and the home
// city's save record "SaveWorld00". DataGame has no file of its own: world 0
// of its house map travels in "SaveWorld00".
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"
#include "islands/house_tables.h"

// A house on disk: level, priceUpgrade, onDestroyed, stealMoney.
template <>
struct save::SchemaOf<SetHouse> {
  static const Schema<SetHouse>& Get();
};

struct DataGame {
  static inline std::unique_ptr<DataGame> inst;

  // world -> house kind -> house; only world 0 exists.
  std::map<int, HouseMap> dictWorld;
  int32_t curSelectMapEnemyLevelIndex = 0;
  int32_t valueWinTimerAttack = 0;
  // Enemy house kind -> its gold share; the boat (1) holds none.
  std::map<int, int32_t> dictEnemyHousesGold{{0, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  int32_t curWinGoldInCity = 0;

  int32_t PackGoldInEnemyCity() const { return packGoldInEnemyCity; }
  void PackGoldInEnemyCity(int32_t value) { packGoldInEnemyCity = value < 0 ? 0 : value; }

  // The public int fields as set on the asset.
  void Configure(const nlohmann::json& j);
  void Setup() { ResetData(); }
  // World 0 holds the very records of the start table, shared, not copied.
  void ResetData();

 private:
  int32_t packGoldInEnemyCity = 0;
};

struct SaveWorld00 : ISave {
  // The highest level any island's art shows.
  static constexpr int kMaxHouseLevel = 10;
  // Seven level-0 standing houses until a file says otherwise.
  std::map<int, SetHouse> dictHousesWorld00;

  SaveWorld00();
  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveWorld00>& SaveSchema();

 private:
  // The kinds the last read found in the file; only they replace live houses.
  std::vector<int> kindsInFile_;
};
