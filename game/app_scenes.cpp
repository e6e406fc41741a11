// What the app actor needs to build and switch screens, from the islands and
// the machines.
#include "app/actor_app.h"
#include "app/save_records.h"
#include "islands/house_tables.h"
#include "islands/save_islands.h"
#include "slots/slot_records.h"

namespace {

const bool installed = [] {
  AppScenes::currentIsland = [] { return DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0; };
  AppScenes::travelStep = [] { return DataSaveIslands::inst ? DataSaveIslands::inst->stepToNewIsland : 0; };
  AppScenes::islandScene = &ConstHouse::IslandScene;
  AppScenes::tileMapScene = &ConstHouse::TileMapScene;
  AppScenes::bookPendingGold = [] {
    if (DataSaveSlotMachine::inst && DataSaveGame::inst) BookPendingGold();
  };
  return true;
}();

}  // namespace
