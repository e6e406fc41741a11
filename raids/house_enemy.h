#pragma once
// Enemy mode of a house in a raid: the house shows the level the raided city's
// row gives it, holds its share of the city's gold, can be tapped as the
// cannon's target and, once the core hits it, plays the hit: a flash, a shake,
// smoke, a fountain of coins, the loot number, the ruin on fire. The whole
// share is looted at once; the end of the hit leaves a short-lived mark that
// the boat watches for the end of the raid.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/app_event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"
#include "raids/raid_fx.h"

class HouseParts;

// Binds the house button to the Tap state.
struct ActorHouseEnemySet : GenericActor<HouseParts> {
  explicit ActorHouseEnemySet(HouseParts* owner);
  void Set();
};

// How many coins a hit throws and how long the coin sound plays, by the share
// of the city's gold the house held.
struct CoinBand {
  int32_t coinsFrom = 0, coinsTo = 0;  // an integer in [coinsFrom, coinsTo); none when equal
  float soundTime = 0;                 // 0: no coin sound
  bool Any() const { return coinsTo > coinsFrom; }
};

struct ActorHouseEnemyAI : GenericActor<HouseParts> {
  // Each band includes its upper end; a share of 0, or above the whole city, throws nothing.
  struct BandRow {
    float upTo;
    CoinBand band;
  };
  static constexpr BandRow kCoinBands[] = {
      {0.04f, {1, 3, 0.07f}}, {0.07f, {3, 7, 0.15f}}, {0.2f, {7, 9, 0.26f}},
      {0.45f, {25, 30, 0.35f}}, {1.0f, {60, 75, 0.55f}},
  };
  // The loot number rises from 165 to 245 above the house.
  static constexpr float kTextFrom = 165, kTextTo = 245;
  static constexpr engine::Vec3 kCoinsTo{362, 1954, 0};

  int32_t coins = 0;  // the house's loot until it is booked
  // The core has struck: the hit sequence runs.
  bool struck = false;
  // The loot went to the pending gold and the raid's total, ahead of the
  // sequence when a pause settled it.
  bool lootBooked = false;
  int32_t orderLayerSprite = raid_fx::kFirstSmokeOrder;
  // What the state dump shows: the level on display and whether the house is a ruin.
  int32_t level = 0;
  bool ruined = false;

  explicit ActorHouseEnemyAI(HouseParts* owner);

  // ActorHouse::makeEnemyMode (filled by the assembly): a house enabled during a raid.
  static void MakeEnemyMode(HouseParts& house);
  static ActorHouseEnemyAI* Of(const HouseParts* house);

  // Levels 1 to n shown (or hidden), the base art hidden above level 0; from 6
  // on only arts 6 to n stay; a fence from 9 on also drops level 6's gate.
  void EnableLevelHouse(const std::vector<GoRef>& goList, int indexLevel, bool onOn);
  // The share of the city a house's gold is (0 for a city with no gold).
  static float Share(int32_t coins, int32_t maxCoinInCity);
  static CoinBand Band(float share);

  // The three routines of the machine; each holds its house and stops when it goes.
  static engine::Routine AI_Starter(engine::Ref<HouseParts> house);
  static engine::Routine OnTap(engine::Ref<HouseParts> house);
  static engine::Routine OnHit(engine::Ref<HouseParts> house);

  void CreateExplosion(int32_t numCoins, float soundTime);
  static engine::Routine CoWait0(engine::Ref<HouseParts> house);
  static engine::Routine CoWait1(engine::Ref<HouseParts> house, int32_t numCoins, float soundTime);
  void CreateSmoke();
  void CreateCoins();
  void CreateAttackTextWin(int32_t valueWin, engine::Vec3 posStartText, engine::Vec3 posEndText);

  // The house's loot to the pending gold and the raid's total, once.
  void BookLoot();

  // The coins this house threw, on the root layer.
  raid_fx::CoinFlock coinFlock;

 private:
  AppEvent::Subscription onPause_;
};

// Holds a house's enemy mode on its object. When the object goes (the raid's
// scene unloads) the coins it threw onto the root layer go with it.
class MonoHouseEnemy : public engine::ObjComponent {
 public:
  std::unique_ptr<ActorHouseEnemySet> set;
  std::unique_ptr<ActorHouseEnemyAI> ai;
  void OnDestroy() override;
};

// Shows the object's children only during a raid: the enemy city's banners
// and shades on the island scene.
class MonoRaidLook : public engine::ObjComponent {
 public:
  void OnEnable() override;
};
