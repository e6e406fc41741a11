#pragma once
// Development helpers: keyboard shortcuts while the game runs, a blank scene
// script and an editor range attribute. Builds for players leave them out of
// every scene.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/math.h"
#include "engine/routine.h"
#include "engine/view.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"
#include "raids/raid_fx.h"

class MonoDebugSingleton : public MonoSingleton<MonoDebugSingleton> {
 public:
  static constexpr float kBallDistance = 3198.0f;

  engine::Ref<engine::TextMesh> txtDebug0, txtDebug1, txtDebug2;
  float angleInDegrees = 45.0f;
  float g = 0.0f;  // the physics world's gravity along y, in world units
  GoRef tr;        // the last test ball
  // The velocity the last ball was launched with, world units per second.
  engine::Vec2 ballVelocity;
  // Set on the singleton placed in the root scene: its keys answer only in
  // developer runs (--developer).
  bool developerOnly = false;

  MonoDebugSingleton();
  // Scene values: "txtDebug0".."txtDebug2", names of text objects; "developerOnly".
  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void OnDestroy() override;

  void To0(const std::string& inTxt);
  // One frame of key handling: Z, P, A, Q, D, in that order.
  void Update();

  // Speed that carries a projectile `d` far at `angleDeg` under gravity `gravity`.
  static float LaunchSpeed(float d, float angleDeg, float gravity);
  // Where key P writes: the data folder, "Screenshots" + n + ".png".
  static std::filesystem::path ScreenshotPath(uint32_t n);

 private:
  void LaunchBall();
  void Screenshot();
  void AnimTest();
  static engine::Routine CorKeys(engine::Ref<MonoDebugSingleton> self);

  std::string names_[3];
  engine::RoutineHandle keys_;
};

// The ballistic flight's test bench, for developers only (--developer): key Q
// throws a burst of smoke from where it stands and, 0.3 s later, a fountain of
// coins that hop twice and fly off to the top left.
class MortarBallistic : public engine::Actor {
 public:
  static constexpr float kCoinDelay = 0.3f;
  static constexpr engine::Vec3 kCoinsTo{64, 1852, 0};
  int orderLayerSprite = 32000;  // the next smoke puff's; counts down

  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;
  void OnDestroy() override;
  // Both bursts, as key Q starts them.
  void Fire();
  size_t CoinsInFlight() const;

 private:
  static engine::Routine SmokeBurst(engine::Ref<MortarBallistic> self);
  static engine::Routine CoinBurst(engine::Ref<MortarBallistic> self);
  raid_fx::CoinFlock coins_;
};

// A blank scene script.
class NewBehaviourScript : public engine::ObjComponent {
 public:
  void Awake() override {}
};

// Marks a float-range field for the editor's two-handle slider.
struct MinMaxSliderAttribute {
  float min, max;
  MinMaxSliderAttribute(float min_, float max_) : min(min_), max(max_) {}
};
