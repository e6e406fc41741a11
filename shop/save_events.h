#pragma once
// The self-opening offers' table and the spin-limit subscription, saved as
// "EventSave00". They advance only by the time away applied at each read.
#include <map>
#include <memory>
#include <string>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct RareBanner {
  bool offEvent = false;        // closed for good
  bool offFirstShow = false;    // the popup has opened at least once
  float timeOffline = 0.0f;     // seconds away since the popup last closed
  float timerCutoffMax = 0.0f;  // after the first showing, reopens once timeOffline reaches this

  friend bool operator==(const RareBanner&, const RareBanner&) = default;
  static const save::Schema<RareBanner>& SaveSchema();
};

struct RareBannerSubscription {
  float timerWork = 0.0f;  // seconds left; runs while above 0 and may go below
  float timeMax = 0.0f;    // length given at each purchase

  friend bool operator==(const RareBannerSubscription&, const RareBannerSubscription&) = default;
  static const save::Schema<RareBannerSubscription>& SaveSchema();
};

struct ConstRareEvent {
  static const std::map<std::string, RareBanner>& dictRareBanners();
  static const std::map<std::string, RareBannerSubscription>& dictRareBannersSubscription();
  static constexpr const char* kSpinSubscription = "spin_max_up";
};

struct DataEventSave00 {
  static inline std::unique_ptr<DataEventSave00> inst;

  std::map<std::string, RareBanner> dictRareBanners;
  std::map<std::string, RareBannerSubscription> dictRareBannersSubscription;

  void Setup() { ResetData(); }
  void ResetData() {
    dictRareBanners = ConstRareEvent::dictRareBanners();
    dictRareBannersSubscription = ConstRareEvent::dictRareBannersSubscription();
  }
};

struct EventSave00 : ISave {
  std::map<std::string, RareBanner> dictRareBanners;
  std::map<std::string, RareBannerSubscription> dictRareBannersSubscription;

  void DisableApp() override;
  // Reads the file over the live tables, ages them by the time away and sets
  // the main machine's spin cap from the subscription.
  void EnableApp() override;
  static const save::Schema<EventSave00>& SaveSchema();
};
