#pragma once
// For tests of other screens: every self-opening store offer (the starter
// pack, the everyday promo, the spin-limit offer) was shown a moment ago and
// comes back only after years away, so none opens over the screen under test,
// however much time a test lets pass. The rating question keeps its own record.
#include <string>

#include "app/save/helper_saving.h"
#include "shop/save_events.h"

inline void KeepOffersAway(std::map<std::string, RareBanner>& banners) {
  for (auto& [id, banner] : banners) {
    if (id == "popup") continue;
    banner.offFirstShow = true;
    banner.timerCutoffMax = 315360000.0f;  // ten years
  }
}

// The same in the save file "EventSave00" of the current data folder.
inline bool SaveOffersKeptAway() {
  EventSave00 offers;
  offers.dictRareBanners = ConstRareEvent::dictRareBanners();
  KeepOffersAway(offers.dictRareBanners);
  offers.dictRareBannersSubscription = ConstRareEvent::dictRareBannersSubscription();
  return HelperSaving::Save(offers, "EventSave00");
}
