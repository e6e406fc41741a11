#pragma once
// Small scripts that make the islands look alive: the backdrop with its chance
// of rain, foliage that sways and leans in the wind, the wind source, and water
// whose texture drifts. None of them touches the game's data.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/view.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

// The engine's random source, apart from the shared generator: the looks of
// foliage and wind are drawn here so that they never shift the game's outcomes.
struct AmbientRandom {
  static std::mt19937& Source();
  static void Seed(uint32_t seed) { Source().seed(seed); }
  // In [0, 1], both ends included.
  static float Value();
};

// A pair of bounds from which one value is drawn.
struct MinMax {
  float min = 0, max = 0;
  float At(float fraction) const { return min + (max - min) * fraction; }
};

// The island's backdrop: the first island's, with its one chance in ten of rain,
// or the later islands'.
class ActorMainBackground : public ParentActorAI<ActorMainBackground> {
 public:
  static constexpr float kRainChance = 0.1f;
  static constexpr engine::Vec3 kRainAt{540, 1138, 0};
  static constexpr engine::Vec3 kNoRainAt{540, 960, 0};

  static inline engine::Ref<ActorMainBackground> single;

  MonoGo* monoGo = nullptr;
  std::string effect;  // the template made at the last enable, for the state dump

  // The weather effect's template for a draw on an island; "" on the later islands.
  static std::string EffectFor(int island, float draw);

  void Setup() override;
  void HandleEnable() override;
};

// The wind's values, drawn once from its bounds.
class WindProperties {
 public:
  std::function<void()> OnPropertiesChanged;  // nothing raises it

  float _time_passed = 0;
  engine::Vec2 _frequency{0, 0};
  engine::Vec2 _min_velocity{0, 0};
  engine::Vec2 _max_velocity{0, 0};
  float _random_frequency = 0;
  engine::Vec2 _random_velocity{0, 0};
  float _ran_for_frequency = 0;
  engine::Vec2 _ran_for_velocity{0, 0};

  engine::Vec2 randomVelocity() const { return _random_velocity; }
  // Stores the bounds and draws from them, unless they are the stored ones.
  void Reset(engine::Vec2 frequency, engine::Vec2 minVelocity, engine::Vec2 maxVelocity);
};

// The scene's one wind source.
class WeatherData : public Singleton<WeatherData> {
 public:

  bool activateWind = false;
  engine::Vec2 minMaxFrequency{0, 0};
  engine::Vec2 minVelocity{0, 0};
  engine::Vec2 maxVelocity{0, 0};
  std::function<void()> OnChange;  // nothing raises it

  // Last frame's settings; nothing compares them.
  bool _previous_activateWind = false;
  engine::Vec2 _previous_minMaxFrequency{0, 0};
  engine::Vec2 _previous_minVelocity{0, 0};
  engine::Vec2 _previous_maxVelocity{0, 0};

  const WindProperties* windProperties() const { return _wind.get(); }

  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::unique_ptr<WindProperties> _wind;
};

// An actor stepped by the frame time every frame while it is enabled.
class SteppedActor : public engine::Actor {
 public:
  void HandleEnable() override { RegisterTick(); }
  void HandleDisable() override { UnregisterTick(); }
  void Tick() override { Step(engine::Time::deltaTime); }
  virtual void Step(float dt) = 0;
};

// Sways the sprite of its object as the foliage material would: the skew, the
// shader's own shaking and a bounded turn, pushed by the wind.
class FoliageWaver : public SteppedActor {
 public:
  MinMax waveDissipation{0.54f, 0.57f};
  MinMax waveFriction{0.35f, 0.4f};
  MinMax shakeBending{1.1f, 1.15f};
  MinMax shakeSpeed{3.3f, 3.8f};
  engine::Vec2 coordinateApplication{0.02f, 1};
  engine::Vec2 rotationPivot{0, 0};
  MinMax rotationStrength{0.038f, 0.21f};
  float rotationLimits = 0.04f;
  float rotationWaveSpeed = 0.2f;
  float rotationBounciness = 0.5f;
  bool underWater = false;

  static constexpr const char* kShake = "_FoliageShake";
  static constexpr const char* kZoneApplicationAndTime = "_FoliageZoneApplicationAndTime";
  static constexpr const char* kRotation = "_FoliageRotation";
  static constexpr const char* kTransformRotation = "_FoliageTransformRotation";

  // Run-time state.
  float skew = 0;
  float force = 0;
  float dissipation = 0, friction = 0, bending = 0, speed = 0, strength = 0;
  float fractions[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  float clock = 0;
  float rotationAmount = 0;
  engine::Vec2 pivot{0, 0};
  engine::Sprite* renderer = nullptr;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  // One step of the sway.
  void Step(float dt) override;
};

// Drifts the main texture of its object's sprite.
class WaterWave : public SteppedActor {
 public:
  engine::Vec2 speed{0.5f, 0};
  engine::Sprite* rend = nullptr;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void Step(float dt) override;
};
