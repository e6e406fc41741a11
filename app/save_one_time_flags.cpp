/*
 * Moves one flag between its live holder and its file. DisableApp copies the live value into the
 * record and writes it; EnableApp reads into a separate local record, then sets, resets or leaves
 * the live flag as the load result says.
 */
#include "app/save_one_time_flags.h"

#include "app/save_live.h"

const save::Schema<SaveSpecial00>& SaveSpecial00::SaveSchema() {
  static const save::Schema<SaveSpecial00> schema{
      save::Field("onCustom_firstopen_and_firstanybuy", &SaveSpecial00::onCustom_firstopen_and_firstanybuy),
  };
  return schema;
}

void SaveSpecial00::DisableApp() {
  onCustom_firstopen_and_firstanybuy = save::LiveAsset(DataSaveSpecial00::inst).onCustom_firstopen_and_firstanybuy;
  HelperSaving::Save(*this, "SaveSpecial00");
}

void SaveSpecial00::EnableApp() {
  DataSaveSpecial00& data = save::LiveAsset(DataSaveSpecial00::inst);
  SaveSpecial00 loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveSpecial00");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  // Any result other than Loaded or NoAccess puts the flag back to false.
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.onCustom_firstopen_and_firstanybuy = loaded.onCustom_firstopen_and_firstanybuy;
}
