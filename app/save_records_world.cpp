#include "app/save_records_world.h"

#include <algorithm>

#include "app/save_live.h"
#include "engine/log.h"

using save::Field;
using save::Schema;

const Schema<SetHouse>& save::SchemaOf<SetHouse>::Get() {
  static const Schema<SetHouse> schema{
      // 0 is not built; no island takes a house past its highest level.
      Field("level", &SetHouse::level, save::Range<int>{0, std::ranges::max(ConstHouse::maxLevelHouse)}),
      Field("priceUpgrade", &SetHouse::priceUpgrade),
      Field("onDestroyed", &SetHouse::onDestroyed),
      Field("stealMoney", &SetHouse::stealMoney),
  };
  return schema;
}

// ---- DataGame --------------------------------------------------------------

void DataGame::Configure(const nlohmann::json& j) {
  auto readInt = [&](const char* key, int32_t& into) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_number_integer())
      into = it->get<int32_t>();
    else
      engine::Log().warn("data asset DataGame: '{}' is not an integer; keeping {}", key, into);
  };
  readInt("curSelectMapEnemyLevelIndex", curSelectMapEnemyLevelIndex);
  readInt("valueWinTimerAttack", valueWinTimerAttack);
  readInt("curWinGoldInCity", curWinGoldInCity);
}

void DataGame::ResetData() {
  dictWorld = {};
  HouseMap& world0 = dictWorld[TagWorld::World0];
  // Copies: building changes the live records, and a later reset must still
  // hand back level-0 houses.
  for (const auto& [kind, house] : World::dictHousesWorld00()) world0.emplace(kind, std::make_shared<SetHouse>(*house));
}

// ---- SaveWorld00 -----------------------------------------------------------

SaveWorld00::SaveWorld00() {
  // Fresh level-0 houses: the start table's records are the live city's and may have been built on.
  for (const auto& entry : World::dictHousesWorld00()) dictHousesWorld00.emplace(entry.first, SetHouse{});
}

const Schema<SaveWorld00>& SaveWorld00::SaveSchema() {
  static const Schema<SaveWorld00> schema = [] {
    save::FieldDesc<SaveWorld00> houses = Field("dictHousesWorld00", &SaveWorld00::dictHousesWorld00);
    // The file's houses go over the constructor's key by key, and the read
    // remembers which kinds the file actually held.
    houses.read = [](SaveWorld00& r, const bson_iter_t* it, save::ReadContext& ctx) {
      std::map<int, SetHouse> fromFile;
      if (!save::Codec<std::map<int, SetHouse>>::Read(it, fromFile, ctx)) return;
      for (auto& [kind, house] : fromFile) {
        // Only the seven kinds are houses: another would stand in the way of
        // every island's completion and be planned for as a target.
        if (!r.dictHousesWorld00.contains(kind)) {
          save::PathScope at(ctx, std::to_string(kind), true);
          ctx.SkipText("not a house kind");
          continue;
        }
        r.dictHousesWorld00.insert_or_assign(kind, house);
        r.kindsInFile_.push_back(kind);
      }
    };
    return Schema<SaveWorld00>{houses};
  }();
  return schema;
}

void SaveWorld00::DisableApp() {
  DataGame& data = save::LiveAsset(DataGame::inst);
  for (const auto& [kind, house] : data.dictWorld[TagWorld::World0])
    if (house) dictHousesWorld00.insert_or_assign(kind, *house);
  HelperSaving::Save(*this, "SaveWorld00");
}

void SaveWorld00::EnableApp() {
  SaveWorld00 loaded;
  if (!HelperSaving::Load(loaded, "SaveWorld00")) return;  // a new game keeps its level-0 houses
  DataGame& data = save::LiveAsset(DataGame::inst);
  HouseMap& world0 = data.dictWorld[TagWorld::World0];
  // A kind the file lacks keeps the house it had; the loaded ones are new records.
  // A level indexes the house's art (levels 0 to 10): one outside is clamped.
  for (int kind : loaded.kindsInFile_) {
    SetHouse& h = loaded.dictHousesWorld00.at(kind);
    if (h.level < 0 || h.level > kMaxHouseLevel) {
      engine::Log().warn("SaveWorld00: house {} at level {} clamped into 0..{}", kind, h.level, kMaxHouseLevel);
      h.level = h.level < 0 ? 0 : kMaxHouseLevel;
    }
    world0.insert_or_assign(kind, std::make_shared<SetHouse>(h));
  }
  dictHousesWorld00 = std::move(loaded.dictHousesWorld00);
  kindsInFile_ = std::move(loaded.kindsInFile_);
}
