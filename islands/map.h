#pragma once
// The map of islands: a tall background the player drags up and down, the
// three islands (clouds over those still ahead), a marker per island with the
// city level and the way home, and the glide to the next island on a trip.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/animation.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

// Island id -> the island's entity on the loaded map; filled by the islands.
struct DataIslands {
  static inline std::unique_ptr<DataIslands> inst;
  std::map<int, engine::Entity> dictIslands;
};

class ActorMap;

struct ActorMapSetting : GenericActor<ActorMap> {
  explicit ActorMapSetting(ActorMap* owner);
  // Arms the markers' way home by tutorial step and island; shows the city level.
  void Set();
  // The markers' action: home, out of any raid.
  static void BackHome();
};

// The island markers of the map.
class ActorMap : public engine::Actor {
 public:
  static inline engine::Ref<ActorMap> inst;
  std::vector<int> tags;
  std::unique_ptr<ActorMapSetting> setting;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoGo> monoGo;

  // The markers of islands 0, 1 and 2 in goList.
  static constexpr int kMarkerIndex[3] = {0, 3, 4};

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
};

// A map element that scrolls; it puts island 1 level with the camera when the
// map opens on island 1.
class ActorMap_type : public engine::Actor {
 public:
  static constexpr float kCentreDelay = 0.1f;
  ComponentAI* cAI = nullptr;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}
};

// The dragged background; carries the drag and the glide.
class ActorMap_type_mapBack : public ActorMap_type {
 public:
  static constexpr int kDragStep = 5;         // a fifth of the finger's distance
  static constexpr float kGlideTime = 3.7f;

  void Setup() override;
};

struct BehaviourActorMap_starter : GenericBeh<ActorMap_type_mapBack> {
  explicit BehaviourActorMap_starter(ActorMap_type_mapBack* a);
};
struct BehaviourActorMap_move : GenericBeh<ActorMap_type_mapBack> {
  explicit BehaviourActorMap_move(ActorMap_type_mapBack* a);
  // One drag step: the new height from where the background stands, the
  // drag's start and the finger now (clamped to the band).
  static float StepHeight(float background, float startY, float fingerY);
};
struct BehaviourActorMap_moveToCentre : GenericBeh<ActorMap_type_mapBack> {
  explicit BehaviourActorMap_moveToCentre(ActorMap_type_mapBack* a);
};

// One island on the map.
class ActorIsland : public engine::Actor {
 public:
  int idIsland = 0;
  engine::Ref<engine::Animator> animatorCloud;
  engine::Ref<MonoGo> monoGo;
  ComponentAI* cAI = nullptr;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override {}
  void HandleDisable() override;

 private:
  std::string cloudName_;
};

struct BehaviourActorIsland_starter : GenericBeh<ActorIsland> {
  explicit BehaviourActorIsland_starter(ActorIsland* a);
};
struct BehaviourActorIsland_open : GenericBeh<ActorIsland> {
  explicit BehaviourActorIsland_open(ActorIsland* a);
};
