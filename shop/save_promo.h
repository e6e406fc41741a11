#pragma once
// The timed promos' timers, saved as "SavePromo"; each read takes the time
// spent away off them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct PromoParams {
  float productTimeWait = 0.0f;    // seconds left in the waiting phase
  float productTimeActive = 0.0f;  // seconds left in the active phase
  int32_t indexArt = 0;

  friend bool operator==(const PromoParams&, const PromoParams&) = default;
  static const save::Schema<PromoParams>& SaveSchema();
};

struct PromoConst {
  // Product id -> built-in phase lengths.
  static const std::map<std::string, PromoParams>& constDictPromo();
};

struct DataSavePromo {
  static inline std::unique_ptr<DataSavePromo> inst;

  std::map<std::string, PromoParams> dictPromo;

  void Setup() { ResetData(); }
  void ResetData() { dictPromo = {}; }
};

struct SavePromo : ISave {
  std::map<std::string, PromoParams> dictPromo;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SavePromo>& SaveSchema();
};
