#pragma once
// The boat in a raid: the player's cannon. It keeps the raid's cores (3, or 4
// with a mini-boat charge), fires one at each house the player taps, starts or
// extends the raid cooldown with the raid's first shot, re-arms the houses
// while cores remain, and opens the raid window "UI_Win" once no core is left
// and a hit has just played out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "framework/actor_bases.h"
#include "framework/behaviour.h"
#include "framework/view_holders.h"

class HouseParts;
class MonoPictures;
class MonoTxt;
class MonoMouseOnTriggerEnterButton;

struct ActorHouseBoatSet : GenericActor<HouseParts> {
  explicit ActorHouseBoatSet(HouseParts* owner);
};

// One open raid window: what its buttons need while it is up.
struct RaidWindow {
  GoRef window, dimmer;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoPictures> pictures;
  engine::Ref<MonoTxt> monoTxt;
  float maxGold = 0;
  bool chosen = false;  // one of its three buttons has been taken
};

// One core in the air.
struct CoreShot {
  GoRef core;
  engine::Entity target;
  bool hit = false;
  bool fell = false;     // the flight came down below the screen
  bool autoFire = false;  // fired by the destroy-all bonus
};

struct ActorHouseBoatAI : GenericActor<HouseParts> {
  static constexpr int kCores = 3;
  static constexpr int kFirstOrder = 32000;  // the smoke's sorting order, never lowered
  static constexpr float kTargetingRange = 1000.0f;
  static constexpr float kRecoil = 4.0f;
  static constexpr float kRecoilTime = 0.07f;
  static constexpr float kShotRest = 2.7f;
  static constexpr int kSmokePuffs = 8;
  // A core that has touched nothing by then is given up (a flight comes down
  // below the screen well before).
  static constexpr float kCoreBound = 4.0f;
  static constexpr engine::Vec3 kCentre{540, 960, 0};
  // Raid smoke is drawn in the effects band above the houses, below every panel.
  static constexpr int kSmokeScreenOrder = 60;

  std::vector<GoRef> goListBarCore;
  int32_t indexCoreFire = 0;
  bool buyShot = false;
  bool buyBreak = false;
  int32_t orderLayerSprite = kFirstOrder;
  bool timerOn = false;

  explicit ActorHouseBoatAI(HouseParts* owner);
  ~ActorHouseBoatAI();
  ActorHouseBoatAI(const ActorHouseBoatAI&) = delete;
  ActorHouseBoatAI& operator=(const ActorHouseBoatAI&) = delete;

  // Builds the boat's raid mode on the house (the house actor's hook).
  static void Make(HouseParts& house);
  // The raid mode of a boat house, null for any other house or outside a raid.
  static ActorHouseBoatAI* Of(HouseParts* house);
  // The raid mode of the live boat, null outside a raid.
  static ActorHouseBoatAI* Current();

  // Levels 0 to indexLevel shown one over the other, the plot hidden above 0.
  static void EnableLevelHouse(const std::vector<GoRef>& goList, int indexLevel);
  void CreateCore(engine::Vec3 defaultLocalPos, engine::Entity target, bool autoFire = false);
  void CreateSmokeShot();

  // For the state dump.
  int CoreIconsShown() const;
  bool ShotInFlight() const;
  // A pause with cores in the air: each one's house is looted as if it had
  // landed; the core flies on and its hit books nothing again.
  void SettleShots();
  bool WindowOpen() const;
  std::string WindowLoot() const;

 private:
  engine::Routine AI_Starter();
  engine::Routine OnAttack(engine::Entity ent, engine::Entity entAnother);
  engine::Routine Trigger_OnEndAttack(engine::Entity ent, EnumAI name);
  engine::Routine OnEndAttack();
  engine::Routine Co();
  engine::Routine WatchCore(std::shared_ptr<CoreShot> shot);
  engine::Routine MissMark();
  engine::Routine AfterOneMoreCore();
  engine::Routine AfterDestroyAll();

  void OnCoreMissed(const CoreShot& shot);
  void OneMoreCore();
  void DestroyAll();
  void Ok();
  void CloseWindow();
  // A routine of this mode on the boat's layer; stopped with the mode.
  void Run(engine::Routine r);

  engine::GameObject* Hull() const;
  engine::Ref<HouseParts> self_;
  std::shared_ptr<RaidWindow> window_;
  std::vector<std::weak_ptr<CoreShot>> shots_;
  std::vector<uint32_t> missedTargets_;  // during the destroy-all fire
  std::vector<engine::RoutineHandle> routines_;
  AppEvent::Subscription onPause_;
};
