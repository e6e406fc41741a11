#include "islands/save_enemy.h"

#include <cstddef>

#include "app/save_live.h"
#include "engine/log.h"

const save::Schema<SaveEnemy00>& SaveEnemy00::SaveSchema() {
  static const save::Schema<SaveEnemy00> schema{
      save::Field("enemies", &SaveEnemy00::enemies),
  };
  return schema;
}

void SaveEnemy00::DisableApp() {
  enemies = save::LiveAsset(DataSaveEnemy00::inst).enemies;
  HelperSaving::Save(*this, "SaveEnemy00");
}

void SaveEnemy00::EnableApp() {
  DataSaveEnemy00& data = save::LiveAsset(DataSaveEnemy00::inst);
  SaveEnemy00 loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveEnemy00");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.enemies = std::move(loaded.enemies);
  // The raid start indexes the rows by city; a short file must not leave a city without one.
  const auto& builtIn = ConstMap::enemies();
  if (data.enemies.size() < builtIn.size()) {
    engine::Log().warn("save SaveEnemy00: {} of {} rows; the rest come from the built-in roster",
                       data.enemies.size(), builtIn.size());
    data.enemies.insert(data.enemies.end(), builtIn.begin() + static_cast<std::ptrdiff_t>(data.enemies.size()),
                        builtIn.end());
  }
}
