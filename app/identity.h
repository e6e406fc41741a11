#pragma once
// The registry through which actors, layers and buttons of different scenes
// find each other. It holds weak references only: an entry whose object is gone
// reads as empty, and the lists skip and drop dead entries.
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/object.h"
#include "framework/input_layer.h"

class ActorMouseController;
class ActorTooltip;
class ActorInfo_type_main;
class ActorSlotsMachineParent;
class ActorUI_SlotsMachine;
class ActorUIDefense;
class ActorUIDefense1;
class ActorMobDog;
class ActorMobBase;
class ActorMap_type_mapBack;
class HouseParts;
class MonoMouseOnTriggerEnterButton;
class ActorPromo_Type;
class ActorSpin_max_up;
class MonoTriggerUI_TapToImage_OnLayer;

// A list of weak references: walking it skips dead entries and drops them.
template <class T>
class RefList {
 public:
  // Dead entries go first: a list only added to (houses set up at every island
  // load) would otherwise keep every gone button's memory, the weak references
  // holding it.
  void Add(T* item) {
    Compact();
    if (item) items_.emplace_back(item);
  }
  void Remove(const T* item) {
    std::erase_if(items_, [&](const engine::Ref<T>& r) { return !r.Get() || r.Get() == item; });
  }
  template <class F>
  void ForEach(F&& f) {
    Compact();
    auto copy = items_;
    for (auto& r : copy)
      if (T* t = r.Get()) f(t);
  }
  size_t Count() {
    Compact();
    return items_.size();
  }
  bool Contains(const T* item) {
    Compact();
    for (auto& r : items_)
      if (r.Get() == item) return true;
    return false;
  }
  void Clear() { items_.clear(); }
  // Entries held, dead ones included.
  size_t Entries() const { return items_.size(); }

 private:
  void Compact() {
    std::erase_if(items_, [](const engine::Ref<T>& r) { return !r.Get(); });
  }
  std::vector<engine::Ref<T>> items_;
};

struct IDentity {
  // The touch controller's own holder, under the registry's name.
  static inline engine::Ref<ActorMouseController>& actorMouseController = LiveInputLayer::controller;
  static inline engine::Ref<ActorTooltip> actorTooltip;
  static inline engine::Ref<ActorInfo_type_main> actorInfo_type_main;
  static inline engine::Ref<ActorSlotsMachineParent> actorSlotsMachineParent;
  static inline engine::Ref<ActorUI_SlotsMachine> actorUI_SlotsMachine;
  static inline engine::Ref<ActorUIDefense> actorUIDefense;
  static inline engine::Ref<ActorUIDefense1> actorUIDefense1;
  static inline engine::Ref<ActorMobDog> actorMobDog;
  static inline engine::Ref<ActorMobBase> actorMobPlayer;
  static inline engine::Ref<ActorMap_type_mapBack> actorMap_type_mapBack;
  static inline engine::Ref<HouseParts> actorHouseBoat;
  // A new empty list at every island-layer set-up.
  static inline RefList<HouseParts> listActorHouseEnemy;
  // Added to while houses set up; dead buttons drop out then and when it is walked.
  static inline RefList<MonoMouseOnTriggerEnterButton> listButton;
  static inline engine::LayerRef<> layerGame;
  static inline engine::LayerRef<> layerSlotsMachine;
  static inline engine::LayerRef<> layerSlotsMachineGold;
  static inline bool onLayerTileMap = false;
  static inline engine::Entity entUI_Win;
  static inline engine::Entity banner_spin_zero_up;
  static inline engine::Ref<ActorPromo_Type> actorPromo_Type_coinPack;
  static inline engine::Ref<ActorPromo_Type> actorPromo_Type_energyPack;
  static inline engine::Ref<::ActorSpin_max_up> ActorSpin_max_up;  // set, read by nothing
  static inline engine::Ref<MonoTriggerUI_TapToImage_OnLayer> buttonAtack;
};
