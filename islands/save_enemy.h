#pragma once
// The saved copy of the enemy-city roster, "SaveEnemy00". Nothing changes the
// roster, so the file holds the built-in rows; the raid start reads this copy.
#include <memory>
#include <vector>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"
#include "islands/enemy_roster.h"

struct DataSaveEnemy00 {
  static inline std::unique_ptr<DataSaveEnemy00> inst;

  std::vector<enemyParams> enemies;

  void Setup() { ResetData(); }
  void ResetData() { enemies = ConstMap::enemies(); }
};

struct SaveEnemy00 : ISave {
  std::vector<enemyParams> enemies;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveEnemy00>& SaveSchema();
};
