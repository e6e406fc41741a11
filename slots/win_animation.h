#pragma once
// The win's coin fountain and the targets that won symbols and their amount
// texts fly to.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/routine.h"
#include "framework/actor_bases.h"
#include "framework/random.h"
#include "framework/view_holders.h"
#include "slots/outcome_deck.h"

// Coins burst from a launch area and fall in high arcs past a landing area.
class AnimSlotWin : public engine::ObjComponent {
 public:
  // The coins' sorting orders start here: over the machine, under the flying symbols.
  static constexpr int32_t kCoinOrderBase = 1000;

  engine::RoutineHandle routineCall;
  std::string goCoins = "coin";
  std::vector<engine::Ref<MonoMoveBoundsPos>> monoBoundsArr;
  int32_t coinNum = 0;
  engine::Entity entSelf;
  std::vector<engine::Entity> coinEnts;
  float targetingRange = 1.5f;
  int32_t orderLayerSprite = 0;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Launches one coin; an empty entity when the coin could not be made.
  engine::Entity Create();

  // The launch velocity of a coin from `from` that lands at `to` with the
  // range parameter R: the high solution of the fountain's ballistic formula.
  // Never NaN: a landing straight above or below goes up, one out of reach
  // takes the farthest arc there is.
  static engine::Vec3 LaunchVelocity(engine::Vec3 from, engine::Vec3 to, float R);

 private:
  engine::Routine Launch();
  std::vector<std::string> boundsNames_;
};

// How many coins a win throws and how long the coin sound rattles.
struct WinCoins {
  int32_t coins = 0;
  float soundSeconds = 0;
  // The main machine's table by pending gold; nothing for no gold.
  static WinCoins Main(int32_t gold, RandomGenerator& rng = Rand::Set);
  // The coins the fountain actually throws for a count: whole batches of six.
  static int32_t Launched(int32_t coinNum) { return coinNum <= 0 ? 0 : (coinNum + 5) / 6 * 6; }
};

// Starts the fountain: the template at the screen centre on the machine's
// layer, with its coin count. Null when the template or layer is missing.
AnimSlotWin* StartCoinFountain(const std::string& templateName, engine::Layer* layer, int32_t coinNum);

// Where the won symbols go: goList[i] is the target of symbol i.
class ActorTargetWinSlots : public SingleActor<ActorTargetWinSlots> {
 public:
  engine::Ref<MonoGo> monoGo;

  void Setup() override;
  void HandleEnable() override { single = this; }
  // The target's position; (0, 0, 0) for none, and (logged) for a value that
  // is no symbol or a target that is missing.
  engine::Vec3 PosMoveEnd(Enums::TypeSlot typeSlot) const;
};
