#pragma once
// Watches the home city and runs the trip to the next island: the tablet that
// says the island is complete, the boat leaving, the glide over the map and
// the arrival. The steps follow the saved trip step, so a trip cut short goes
// on at the next start. Lives on a layer that stays across screen switches.
#include <memory>

#include "framework/actor_bases.h"
#include "framework/view_holders.h"
#include "islands/house_tables.h"

// The rules of the trip, apart from its pictures.
struct IslandTrip {
  static constexpr float kPinWait = 0.7f;
  static constexpr float kDimTime = 0.1f;
  static constexpr float kTabletGrowTime = 0.2f;
  static constexpr float kTileMapGone = 0.2f;
  static constexpr float kBoatLeaves = 1.0f;
  static constexpr float kMapSettles = 1.1f;
  static constexpr float kCloudsWait = 0.7f;
  static constexpr float kOpenWait = 2.7f;
  static constexpr float kArriveWait = 0.2f;
  // No wait of the trip lasts longer than this: a screen that never comes
  // must not leave the touches pinned to the trip's layer.
  static constexpr float kLoadBound = 15.0f;
  static constexpr float kGlideStartBound = 2.0f;

  // Every house of the city stands at the island's completion level.
  static bool CityComplete(const HouseMap& world0, int island);
  // The step the tablet's OK leads to.
  static int StepAfterTablet(int island, int step);
  // The first trip always ends on island 1, however often it is run.
  static constexpr int kFirstTripIsland = 1;
  static constexpr int kThirdIsland = 2;
  static constexpr int kStepToThird = 103;
  static constexpr int kOnThird = 104;
};

class ActorControllerIslands : public ParentActorAI<ActorControllerIslands> {
 public:
  // The tablet while it is shown.
  static inline GoRef tablet;

  void Setup() override;
};

struct BehaviourActorControllerIslands_starter : GenericBeh<ActorControllerIslands> {
  explicit BehaviourActorControllerIslands_starter(ActorControllerIslands* a);
};
struct BehaviourActorControllerIslands_step00 : GenericBeh<ActorControllerIslands> {
  explicit BehaviourActorControllerIslands_step00(ActorControllerIslands* a);
  Routine Body();
};
struct BehaviourActorControllerIslands_step01 : GenericBeh<ActorControllerIslands> {
  explicit BehaviourActorControllerIslands_step01(ActorControllerIslands* a);
  Routine Body();
};
struct BehaviourActorControllerIslands_step02 : GenericBeh<ActorControllerIslands> {
  explicit BehaviourActorControllerIslands_step02(ActorControllerIslands* a);
  Routine Body();
};
struct BehaviourActorControllerIslands_Location03_Inferno : GenericBeh<ActorControllerIslands> {
  explicit BehaviourActorControllerIslands_Location03_Inferno(ActorControllerIslands* a);
  Routine Body();
};
