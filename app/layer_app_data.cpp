#include "app/layer_app_data.h"

#include <bson/bson.h>

#include "app/actor_app.h"
#include "app/data_assets.h"
#include "app/notifications.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/save_records_world.h"
#include "islands/save_enemy.h"
#include "islands/save_islands.h"
#include "online/save_attackers.h"
#include "raids/save_shield.h"
#include "shop/save_events.h"
#include "shop/save_promo.h"
#include "shop/save_one_time_flags.h"
#include "engine/scene.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerAppData);

void LayerAppData::Setup() {
  inst = this;
  Register<SaveNewC>("SaveNewC");
  Register<SaveTimings>("SaveTimings");
  Register<SaveAttackers>("SaveAttackers");
  DataGame::inst = DataAssets::Load<DataGame>("DataGame");
  DataSaveTime::inst = DataAssets::Load<DataSaveTime>("DataSaveTime");
  Register<SaveTime>("SaveTime");
  DataSaveGame::inst = DataAssets::Load<DataSaveGame>("DataSaveGame");
  DataSaveGame::inst->Setup();
  Register<SaveGame>("SaveGame");
  DataSaveSlotMachine::inst = DataAssets::Load<DataSaveSlotMachine>("DataSaveSlotMachine");
  DataSaveSlotMachine::inst->Setup();
  Register<SaveSlotMachine>("SaveSlotMachine");
  DataSaveMachineGold::inst = DataAssets::Load<DataSaveMachineGold>("DataSaveMachineGold");
  Register<SaveMachineGold>("SaveMachineGold");
  Register<SaveSlotMachineAdd1>("SaveSlotMachineAdd1");
  // The same asset again, now reset: the home city starts from the house table.
  DataGame::inst->Setup();
  Register<SaveWorld00>("SaveWorld00");
  DataSaveEnemy00::inst = DataAssets::Load<DataSaveEnemy00>("DataSaveEnemy00");
  DataSaveEnemy00::inst->Setup();
  Register<SaveEnemy00>("SaveEnemy00");
  DataSavePromo::inst = DataAssets::Load<DataSavePromo>("DataSavePromo");
  DataSavePromo::inst->Setup();
  Register<SavePromo>("SavePromo");
  DataSaveShield::inst = DataAssets::Load<DataSaveShield>("DataSaveShield");
  DataSaveShield::inst->Setup();
  saveShield = Register<SaveShield>("SaveShield");
  DataSaveSpecial00::inst = DataAssets::Load<DataSaveSpecial00>("DataSaveSpecial00");
  DataSaveSpecial00::inst->Setup();
  Register<SaveSpecial00>("SaveSpecial00");
  DataSaveIslands::inst = DataAssets::Load<DataSaveIslands>("DataSaveIslands");
  DataSaveIslands::inst->Setup();
  Register<SaveIslands>("SaveIslands");
  DataEventSave00::inst = DataAssets::Load<DataEventSave00>("DataEventSave00");
  DataEventSave00::inst->Setup();
  Register<EventSave00>("EventSave00");
  Register<SaveReserveGold>("SaveReserveGold");

  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierLine>();

  if (ActorApp* app = ActorApp::Instance()) {
    onEnable_ = app->enableApp.Subscribe([this] { EnableApp(); });
    onDisable_ = app->disableApp.Subscribe([this] { DisableApp(); });
  }
  EnableApp();
}

void LayerAppData::OnLayerDestroy() {
  if (inst == this) inst = nullptr;
}

void LayerAppData::EnableApp() {
  for (auto& e : listSave) e.record->EnableApp();
}

void LayerAppData::DisableApp() {
  if (ActorMobileNotifications* n = ActorMobileNotifications::inst.Get()) n->SetAllNotification();
  for (auto& e : listSave) e.record->DisableApp();
}

nlohmann::ordered_json LayerAppData::Snapshot() {
  save::detail::Capture captured;
  save::detail::BeginCapture(&captured);
  for (auto& e : listSave) e.record->DisableApp();
  save::detail::EndCapture();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto& [name, bytes] : captured) {
    bson_t doc;
    if (!bson_init_static(&doc, bytes.data(), bytes.size())) continue;
    size_t len = 0;
    char* text = bson_as_relaxed_extended_json(&doc, &len);
    if (!text) continue;
    out[name] = nlohmann::ordered_json::parse(text, text + len, nullptr, false);
    bson_free(text);
  }
  return out;
}
