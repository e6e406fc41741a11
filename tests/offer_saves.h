#pragma once
// For headless tests of other screens: every self-opening offer was shown a
// moment ago and comes back only after years away, so none opens over the
// screen under test, however much time a test lets pass.
#include "app/save/helper_saving.h"
#include "shop/save_events.h"

inline bool SaveOffersKeptAway() {
  EventSave00 offers;
  offers.dictRareBanners = ConstRareEvent::dictRareBanners();
  for (auto& [id, banner] : offers.dictRareBanners) {
    banner.offFirstShow = true;
    banner.timerCutoffMax = 315360000.0f;  // ten years
  }
  offers.dictRareBannersSubscription = ConstRareEvent::dictRareBannersSubscription();
  return HelperSaving::Save(offers, "EventSave00");
}
