/*
 * Builds the enemy city rows once, on the first call, names their fields for saving and returns
 * the map height to 0 when the game statics are reset.
 */
#include "islands/enemy_roster.h"
#include "engine/game_statics.h"

const save::Schema<enemyParams>& enemyParams::SaveSchema() {
  static const save::Schema<enemyParams> schema{
      save::Field("level", &enemyParams::level),
      save::Field("maxCoinInCity", &enemyParams::maxCoinInCity),
      save::Field("houses", &enemyParams::houses),
  };
  return schema;
}

const std::vector<enemyParams>& ConstMap::enemies() {
  static const std::vector<enemyParams> rows = [] {
    struct Row {
      int32_t level, coins, houseLevel;
    };
    static constexpr Row table[] = {{1, 3600, 1},   {10, 5400, 3},  {20, 7200, 5},
                                    {35, 9000, 6},  {45, 10800, 8}, {55, 12600, 9},
                                    {70, 14400, 1}, {85, 16000, 3}, {95, 18000, 5}};
    // The default row takes index 0, so the nine table entries land at 1 to 9: index 2 is level 10
    // with 5400 gold.
    std::vector<enemyParams> out{enemyParams{}};
    for (const Row& r : table) {
      enemyParams e{r.level, r.coins, {}};
      for (int kind = 0; kind <= 6; ++kind) e.houses.emplace(kind, r.houseLevel);
      out.push_back(std::move(e));
    }
    return out;
  }();
  return rows;
}

namespace {
const bool staticsReset = (engine::GameStatics::OnReset([] { ConstMap::CurMapPosY(0.0f); }), true);
}  // namespace
