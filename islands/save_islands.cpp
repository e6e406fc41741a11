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
  SaveIslands loaded;
  if (!HelperSaving::Load(loaded, "SaveIslands")) {
    data.ResetData();
    return;
  }
  data.CurIslands(loaded.CurIslands());
  data.stepToNewIsland = loaded.stepToNewIsland;
}
