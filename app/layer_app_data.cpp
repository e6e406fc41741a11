#include "app/layer_app_data.h"

#include <bson/bson.h>

#include "app/actor_app.h"
#include "app/data_assets.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/scene.h"

TARVELLE_REGISTER_LAYER(LayerAppData);

void LayerAppData::Setup() {
  inst = this;
  Register<SaveNewC>("SaveNewC");
  Register<SaveTimings>("SaveTimings");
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
  Register<SaveReserveGold>("SaveReserveGold");

  AddProcessor<ProcessorAI>();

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
