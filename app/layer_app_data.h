#pragma once
// The save layer: loads the data assets, registers the save records in their
// fixed order and runs them from the app's pause and resume events.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_event.h"
#include "app/save/isave.h"
#include "engine/layer.h"

struct SaveShield;

class LayerAppData : public engine::Layer {
 public:
  static inline LayerAppData* inst = nullptr;
  struct Entry {
    std::string name;
    std::unique_ptr<ISave> record;
  };
  std::vector<Entry> listSave;
  SaveShield* saveShield = nullptr;
  // Registers every record in its fixed order; the game hands it down.
  static inline void (*registerRecords)(LayerAppData& data) = nullptr;

  void Setup() override;
  void OnLayerDestroy() override;
  // Every record reads its file, in registration order.
  void EnableApp();
  // Notifications first, then every record writes its file, in registration order.
  void DisableApp();
  // Every record writes its file, as at a pause but without the notifications
  // (a store grant is kept at once, not at the next pause).
  void SaveRecords();
  // What a pause would write now, record by record, as JSON.
  nlohmann::ordered_json Snapshot();

  template <class R>
  R* Register(const std::string& name) {
    auto r = std::make_unique<R>();
    R* raw = r.get();
    listSave.push_back({name, std::move(r)});
    return raw;
  }

 private:
  AppEvent::Subscription onEnable_, onDisable_;
};
