#include "shop/save_promo.h"

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/log.h"

using save::Field;

const save::Schema<PromoParams>& PromoParams::SaveSchema() {
  static const save::Schema<PromoParams> schema{
      Field("productTimeWait", &PromoParams::productTimeWait, save::kSecondsRange),
      Field("productTimeActive", &PromoParams::productTimeActive, save::kSecondsRange),
      Field("indexArt", &PromoParams::indexArt),
  };
  return schema;
}

const std::map<std::string, PromoParams>& PromoConst::constDictPromo() {
  static const std::map<std::string, PromoParams> t{
      {"banner_gold", {259200.0f, 43200.0f, 0}},
      {"banner_energy", {172800.0f, 43200.0f, 0}},
  };
  return t;
}

const save::Schema<SavePromo>& SavePromo::SaveSchema() {
  static const save::Schema<SavePromo> schema{
      Field("dictPromo", &SavePromo::dictPromo),
  };
  return schema;
}

namespace {

// One entry's catch-up: a phase that ends while away starts the other at its
// full built-in length; the rest of the time away is not taken from it.
void ConsumeOffline(PromoParams& entry, const PromoParams& builtIn, float offlineSeconds) {
  if (entry.productTimeWait > 0.0f) {
    entry.productTimeWait -= offlineSeconds;
    if (entry.productTimeWait <= 0.0f) entry.productTimeActive = builtIn.productTimeActive;
  } else if (entry.productTimeActive > 0.0f) {
    entry.productTimeActive -= offlineSeconds;
    if (entry.productTimeActive <= 0.0f) entry.productTimeWait = builtIn.productTimeWait;
  }
}

}  // namespace

void SavePromo::DisableApp() {
  dictPromo = save::LiveAsset(DataSavePromo::inst).dictPromo;
  HelperSaving::Save(*this, "SavePromo");
}

void SavePromo::EnableApp() {
  DataSavePromo& data = save::LiveAsset(DataSavePromo::inst);
  SavePromo loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SavePromo");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.dictPromo = std::move(loaded.dictPromo);
  const float offline = static_cast<float>(save::LiveAsset(DataSaveTime::inst).OfflineSeconds());
  const auto& builtIn = PromoConst::constDictPromo();
  constexpr std::string_view kLogKey = "SavePromo not a promo";
  for (auto& [id, entry] : data.dictPromo) {
    const auto it = builtIn.find(id);
    if (it == builtIn.end()) {
      // No promo runs under this id, so it has no lengths to restart with.
      engine::LogRepeated(spdlog::level::warn, kLogKey, "save SavePromo: '{}' is not a promo; its timers are left as read",
                          id);
      continue;
    }
    ConsumeOffline(entry, it->second, offline);
  }
  engine::EndRepeats(kLogKey);
}
