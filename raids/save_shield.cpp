#include "raids/save_shield.h"
#include "engine/game_statics.h"

#include <algorithm>

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/log.h"

using save::Field;

const save::Schema<SetDefense>& SetDefense::SaveSchema() {
  static const save::Schema<SetDefense> schema{
      Field("offlineSecondsAttack", &SetDefense::offlineSecondsAttack, save::kSecondsRange),
      Field("stealMoney", &SetDefense::stealMoney),
      Field("typeHouse", &SetDefense::typeHouse),
  };
  return schema;
}

const save::Schema<SaveShield>& SaveShield::SaveSchema() {
  static const save::Schema<SaveShield> schema{
      Field("markWasAttackOnlyRook", &SaveShield::markWasAttackOnlyRook),
      Field("defenses", &SaveShield::defenses),
      Field("fullPriceRecovery", &SaveShield::fullPriceRecovery),
      save::Property("ShieldRook", &SaveShield::ShieldRook, &SaveShield::ShieldRook),
  };
  return schema;
}

void SaveShield::SaveDefenses() {
  const DataSaveShield& data = save::LiveAsset(DataSaveShield::inst);
  markWasAttackOnlyRook = data.markWasAttackOnlyRook;
  defenses = data.defenses;
  fullPriceRecovery = data.fullPriceRecovery;
  ShieldRook(data.ShieldRook());
  HelperSaving::Save(*this, "SaveShield");
}

void SaveShield::DisableApp() {
  SaveShield onDisk;
  // No file yet: an empty, applied plan (nothing to apply at the next read).
  if (!HelperSaving::Load(onDisk, "SaveShield")) onDisk.fullPriceRecovery = 1;
  onDisk.ShieldRook(save::LiveAsset(DataSaveShield::inst).ShieldRook());
  HelperSaving::Save(onDisk, "SaveShield");
}

void SaveShield::EnableApp() {
  DataSaveShield::goldTakenOnRead = 0;
  DataSaveShield& data = save::LiveAsset(DataSaveShield::inst);
  SaveShield loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveShield");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.markWasAttackOnlyRook = loaded.markWasAttackOnlyRook;
  data.defenses = std::move(loaded.defenses);
  data.fullPriceRecovery = loaded.fullPriceRecovery;
  data.ShieldRook(loaded.ShieldRook());

  const double offline = save::LiveAsset(DataSaveTime::inst).OfflineSeconds();
  if (data.fullPriceRecovery == 1) {
    // Applied earlier: the attacks only age.
    for (SetDefense& d : data.defenses) d.offlineSecondsAttack += static_cast<float>(offline);
    SaveDefenses();
    return;
  }
  if (data.fullPriceRecovery != 0) return;

  data.fullPriceRecovery = 1;
  std::vector<SetDefense> kept;
  // One line per attack would flood the log from a long plan: the log counts the repeats.
  constexpr std::string_view kLogKey = "SaveShield attack due";
  for (const SetDefense& d : data.defenses) {
    if (!(static_cast<double>(d.offlineSecondsAttack) < offline)) continue;  // at the very moment: not yet
    engine::LogRepeated(spdlog::level::info, kLogKey, " val.offlineSecondsAttack = {0} || offlineSeconds = {1}",
                        d.offlineSecondsAttack, offline);
    kept.push_back(d);
  }
  engine::EndRepeats(kLogKey);
  data.defenses = std::move(kept);
  engine::Log().info(" DataSaveShield.inst.defenses Count  = {0} ", data.defenses.size());

  DataSaveGame& game = save::LiveAsset(DataSaveGame::inst);
  // Each attack keeps what it really took: never more than the gold the
  // earlier ones left, so the report, the attacks list and the repair price
  // never exceed what was lost. One that finds nothing left took nothing.
  int32_t gold = std::max<int32_t>(game.valueGold, 0);
  for (SetDefense& d : data.defenses) {
    if (d.stealMoney > 0) {
      d.stealMoney = std::min(d.stealMoney, gold);
      gold -= d.stealMoney;
    } else if (d.stealMoney == -1) {
      data.ShieldRook(data.ShieldRook() - 1);
    }
  }
  DataSaveShield::goldTakenOnRead = std::max<int32_t>(game.valueGold, 0) - gold;
  game.valueGold = gold;
  if (!data.defenses.empty()) ++DataSaveShield::appliedSets;
  SaveDefenses();
}

namespace {
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             DataSaveShield::appliedSets = 0;
                             DataSaveShield::goldTakenOnRead = 0;
                           }),
                           true);
}  // namespace
