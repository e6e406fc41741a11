/*
 * Carries the current island and the trip step between the live DataSaveIslands and the save file:
 * DisableApp copies the live values out and saves them, EnableApp loads them back.
 */
#include "islands/save_islands.h"

#include "app/save_live.h"

const save::Schema<SaveIslands>& SaveIslands::SaveSchema() {
  static const save::Schema<SaveIslands> schema{
      save::Field("stepToNewIsland", &SaveIslands::stepToNewIsland),
      save::Property("CurIslands", &SaveIslands::CurIslands, &SaveIslands::CurIslands),
  };
  return schema;
}

void SaveIslands::DisableApp() {
  const DataSaveIslands& data = save::LiveAsset(DataSaveIslands::inst);
  CurIslands(data.CurIslands());
  stepToNewIsland = data.stepToNewIsland;
  HelperSaving::Save(*this, "SaveIslands");
}

void SaveIslands::EnableApp() {
  DataSaveIslands& data = save::LiveAsset(DataSaveIslands::inst);
  // The read goes into a separate record, so a load that fails part way leaves no half-read values
  // in the live asset.
  SaveIslands loaded;
  const save::LoadResult got = HelperSaving::TryLoad(loaded, "SaveIslands");
  if (got == save::LoadResult::NoAccess) return;  // the file stays unread, and so do the live values
  if (got != save::LoadResult::Loaded) {
    data.ResetData();
    return;
  }
  data.CurIslands(loaded.CurIslands());
  data.stepToNewIsland = loaded.stepToNewIsland;
}
