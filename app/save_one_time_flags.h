/*
 * Pairs the live flag, reached through a static pointer, with the record that carries it to and
 * from disk; the record's schema lists the one stored field.
 */
#pragma once
// The once-per-installation analytics flag, saved as "SaveSpecial00".
#include <memory>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct DataSaveSpecial00 {
  static inline std::unique_ptr<DataSaveSpecial00> inst;

  bool onCustom_firstopen_and_firstanybuy = false;

  void Setup() {}
  void ResetData() { onCustom_firstopen_and_firstanybuy = false; }
};

struct SaveSpecial00 : ISave {
  bool onCustom_firstopen_and_firstanybuy = false;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveSpecial00>& SaveSchema();
};
