// The save records of every subsystem and the data assets they mirror, in the
// fixed order the data layer registers, reads and writes them.
#include "app/data_assets.h"
#include "app/layer_app_data.h"
#include "app/save_one_time_flags.h"
#include "app/save_records.h"
#include "islands/map.h"
#include "islands/save_enemy.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "online/save_attackers.h"
#include "raids/save_shield.h"
#include "shop/save_events.h"
#include "shop/save_promo.h"
#include "slots/slot_records.h"

namespace {

// An asset is stored in its inst before the record that goes with it is registered, and where
// Setup is called it runs before that Register too. Keep a new pair in this order: a Setup placed
// later would reset whatever registration had put into the asset.
void RegisterRecords(LayerAppData& data) {
  data.Register<SaveNewC>("SaveNewC");
  data.Register<SaveTimings>("SaveTimings");
  data.Register<SaveAttackers>("SaveAttackers");
  // Loaded this early but set up only ahead of SaveWorld00, after the slot machine records. Until
  // then its inst is usable but holds just what Load returned.
  DataGame::inst = DataAssets::Load<DataGame>("DataGame");
  DataIslands::inst = DataAssets::Load<DataIslands>("DataIslands");
  DataSaveTime::inst = DataAssets::Load<DataSaveTime>("DataSaveTime");
  data.Register<SaveTime>("SaveTime");
  DataSaveGame::inst = DataAssets::Load<DataSaveGame>("DataSaveGame");
  DataSaveGame::inst->Setup();
  data.Register<SaveGame>("SaveGame");
  DataSaveSlotMachine::inst = DataAssets::Load<DataSaveSlotMachine>("DataSaveSlotMachine");
  DataSaveSlotMachine::inst->Setup();
  data.Register<SaveSlotMachine>("SaveSlotMachine");
  DataSaveMachineGold::inst = DataAssets::Load<DataSaveMachineGold>("DataSaveMachineGold");
  data.Register<SaveMachineGold>("SaveMachineGold");
  // Registered with no asset loaded for it here, like SaveNewC, SaveTimings, SaveAttackers and
  // SaveReserveGold.
  data.Register<SaveSlotMachineAdd1>("SaveSlotMachineAdd1");
  // The same asset again, now reset: the home city starts from the house table.
  DataGame::inst->Setup();
  data.Register<SaveWorld00>("SaveWorld00");
  DataSaveEnemy00::inst = DataAssets::Load<DataSaveEnemy00>("DataSaveEnemy00");
  DataSaveEnemy00::inst->Setup();
  data.Register<SaveEnemy00>("SaveEnemy00");
  DataSavePromo::inst = DataAssets::Load<DataSavePromo>("DataSavePromo");
  DataSavePromo::inst->Setup();
  data.Register<SavePromo>("SavePromo");
  DataSaveShield::inst = DataAssets::Load<DataSaveShield>("DataSaveShield");
  DataSaveShield::inst->Setup();
  // The one Register result that is kept, in data.saveShield.
  data.saveShield = data.Register<SaveShield>("SaveShield");
  DataSaveSpecial00::inst = DataAssets::Load<DataSaveSpecial00>("DataSaveSpecial00");
  DataSaveSpecial00::inst->Setup();
  data.Register<SaveSpecial00>("SaveSpecial00");
  DataSaveIslands::inst = DataAssets::Load<DataSaveIslands>("DataSaveIslands");
  DataSaveIslands::inst->Setup();
  data.Register<SaveIslands>("SaveIslands");
  DataEventSave00::inst = DataAssets::Load<DataEventSave00>("DataEventSave00");
  DataEventSave00::inst->Setup();
  data.Register<EventSave00>("EventSave00");
  data.Register<SaveReserveGold>("SaveReserveGold");
}

// The comma expression stores the hook while static objects are initialized; the constant exists
// only to make that happen. The data layer has to call the hook after that point.
const bool installed = (LayerAppData::registerRecords = &RegisterRecords, true);

}  // namespace
