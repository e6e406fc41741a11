/*
 * Keeps the offers' timers and the spin subscription across app exits. DisableApp copies the live
 * tables of DataEventSave00 into this object and writes them. EnableApp reads them back, adds the
 * time away to each loaded offer and takes it off the spin subscription, which then decides
 * ConstSlotValue::rotationMaxCount. The time away comes from DataSaveTime, so that record must be
 * current before EnableApp runs.
 */
#include "shop/save_events.h"

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "slots/const_slot_value.h"

using save::Field;

const save::Schema<RareBanner>& RareBanner::SaveSchema() {
  static const save::Schema<RareBanner> schema{
      Field("offEvent", &RareBanner::offEvent),
      Field("offFirstShow", &RareBanner::offFirstShow),
      Field("timeOffline", &RareBanner::timeOffline, save::kSecondsRange),
      Field("timerCutoffMax", &RareBanner::timerCutoffMax, save::kSecondsRange),
  };
  return schema;
}

const save::Schema<RareBannerSubscription>& RareBannerSubscription::SaveSchema() {
  static const save::Schema<RareBannerSubscription> schema{
      Field("timerWork", &RareBannerSubscription::timerWork, save::kSecondsRange),
      Field("timeMax", &RareBannerSubscription::timeMax, save::kSecondsRange),
  };
  return schema;
}

// Built once, on the first call, and copied into the live table by ResetData. The values follow
// the member order of RareBanner, so the last one is timerCutoffMax in seconds: 259200 is 72 hours
// and 93600 is 26 hours.
const std::map<std::string, RareBanner>& ConstRareEvent::dictRareBanners() {
  static const std::map<std::string, RareBanner> t{
      {"popup", {false, false, 0.0f, 259200.0f}},
      {"starterpack", {false, false, 0.0f, 86400.0f}},
      {"everyday_promo1", {false, false, 0.0f, 93600.0f}},
      {"spin_max_up", {false, false, 0.0f, 82800.0f}},
  };
  return t;
}

const std::map<std::string, RareBannerSubscription>& ConstRareEvent::dictRareBannersSubscription() {
  // timerWork starts at 0, so the subscription is not running until something sets it; timeMax is
  // 604800 s, or 7 days.
  static const std::map<std::string, RareBannerSubscription> t{
      {"spin_max_up", {0.0f, 604800.0f}},
  };
  return t;
}

const save::Schema<EventSave00>& EventSave00::SaveSchema() {
  static const save::Schema<EventSave00> schema{
      Field("dictRareBanners", &EventSave00::dictRareBanners),
      Field("dictRareBannersSubscription", &EventSave00::dictRareBannersSubscription),
  };
  return schema;
}

void EventSave00::DisableApp() {
  const DataEventSave00& data = save::LiveAsset(DataEventSave00::inst);
  // Live records overwrite those with the same id, but an id held only by this object stays and is
  // saved too.
  for (const auto& [id, banner] : data.dictRareBanners) dictRareBanners.insert_or_assign(id, banner);
  for (const auto& [id, sub] : data.dictRareBannersSubscription) dictRareBannersSubscription.insert_or_assign(id, sub);
  HelperSaving::Save(*this, "EventSave00");
}

void EventSave00::EnableApp() {
  DataEventSave00& data = save::LiveAsset(DataEventSave00::inst);
  EventSave00 loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "EventSave00");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  // Without a loaded file the built-in tables come back and no time away is applied.
  if (got != save::LoadResult::Loaded) {
    data.ResetData();  // the spin cap keeps its value
    return;
  }
  const double offline = save::LiveAsset(DataSaveTime::inst).OfflineSeconds();
  const float offlineF = static_cast<float>(offline);
  // Ids the file lacks keep their live records.
  for (auto& [id, banner] : loaded.dictRareBanners) {
    // The whole record is replaced, timerCutoffMax included, so a length changed in the built-in
    // table does not reach an id the file already holds. The time is added to the live copy: 80000
    // s stored plus 10000 s away gives 90000.
    RareBanner& live = data.dictRareBanners.insert_or_assign(id, banner).first->second;
    live.timeOffline += offlineF;
  }
  for (auto& [id, sub] : loaded.dictRareBannersSubscription) {
    data.dictRareBannersSubscription.insert_or_assign(id, sub);
    engine::Log().debug("EventSave00 {}: offlineSeconds = {}", id, offline);
  }

  const auto it = data.dictRareBannersSubscription.find(ConstRareEvent::kSpinSubscription);
  // Looked up in the live table, so a subscription the file lacks is aged as well. One already at
  // or below 0 is not reduced further.
  if (it != data.dictRareBannersSubscription.end() && it->second.timerWork > 0.0f) {
    RareBannerSubscription& sub = it->second;
    sub.timerWork -= offlineF;
    engine::Log().debug("EventSave00 spin_max_up: timerWork left = {}", sub.timerWork);
    // With 3600 s left, 1000 s away leaves 2600 and the raised cap; 4000 s away leaves -400 and
    // the default cap. Exactly 0 also counts as run out.
    ConstSlotValue::rotationMaxCount =
        sub.timerWork > 0.0f ? ConstSlotValue::rotationMaxCountBunnerUp : ConstSlotValue::rotationMaxCountDefault;
  } else {
    // Run out (or never bought): the default cap.
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
  }
}
