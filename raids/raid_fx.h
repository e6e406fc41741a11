#pragma once
// The short-lived effects of a hit on a house, shared by the enemy houses and
// the developer mortar: smoke puffs, coins that hop around and fly up to the
// gold counter, the hit flash, the loot number and a shake of the main camera.
// Every effect is an object made from its template and released at the end of
// its move; coins live on the root layer, so their maker holds them in a flock
// and lets them go when it goes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "framework/view_holders.h"

namespace raid_fx {

// Smoke sorting orders count down from here, one per puff.
inline constexpr int kFirstSmokeOrder = 32000;
// On screen the count-down maps to the band above the houses and below the HUD.
inline constexpr int kSmokeTopOrder = 59;
inline constexpr int kSmokeLowestOrder = -14;
int SmokeScreenOrder(int orderLayerSprite);
// Flying coins and loot numbers pass over the HUD.
inline constexpr int kCoinOrder = 1000;

// An object from a template in the layer's scene; null (with a log line) when
// the layer is gone or the template is missing or damaged.
engine::GameObject* Create(const std::string& templ, engine::Layer* layer, engine::Vec3 at);
void Release(const GoRef& o);

// One puff of "Smoke" at p: lives T in [0.3, 0.7) s, grows from [0.6, 0.8)
// to [1.3, 1.7), fades in 0.6 T, drifts [160, 250) away in a random direction.
engine::GameObject* CreateSmoke(engine::Layer* layer, engine::Vec3 p, int orderLayerSprite);

// The coins a maker has on the root layer, released together.
class CoinFlock {
 public:
  void Add(engine::GameObject* coin);
  void ReleaseAll();
  size_t Alive() const;
  size_t Thrown() const { return thrown_; }  // every coin ever added

 private:
  mutable std::vector<GoRef> coins_;
  size_t thrown_ = 0;
};

// How a coin pops out, hops and flies off.
struct CoinFlight {
  bool popIn = true;               // grows from 0 in 0.12 s, else set at once
  float scaleFrom = 0.15f, scaleTo = 0.28f;
  // The drawn scale per unit of the above: the ranges were made for a coin
  // picture of about 250 units, "coin" draws 80.
  float pictureScale = 3.0f;
  bool angleBeforeDistance = false;  // the order the first hop draws its direction and distance
  float hop1From = 100, hop1To = 250, range1From = 700, range1To = 1700;
  float hop2From = 50, hop2To = 140, range2From = 100, range2To = 400;
  int framesAfterLanding = 2;      // HelperRoutine::WaitFrame's count: 2 is three frames later
  engine::Vec3 destination{362, 1954, 0};
};

// One coin at `at` on the root layer (LayerApp, or `fallback` when there is
// none); its waits run on `clock`. Returns the coin, already in the flock.
engine::GameObject* CreateCoin(engine::Layer* clock, engine::Layer* fallback, engine::Vec3 at, const CoinFlight& f,
                               CoinFlock& flock);

// The loot number from "AttackTextWin": the value rises from `from` to `to`
// and fades in 1.5 s while its first child pops. Waits one frame first.
engine::Routine AttackTextWin(engine::LayerRef<> layer, int32_t valueWin, engine::Vec3 from, engine::Vec3 to);

// "FX_RockHit" at p: its pictures flash up and fade, then it is released.
engine::GameObject* RockHit(engine::Layer* layer, engine::Vec3 p);

}  // namespace raid_fx
