#pragma once
// Ballistic flight: an object thrown on a gravity arc (cannon balls, coins out
// of raided houses, the slot win's coin fountain). The launch solver picks the
// high (lobbed) arc towards an aimed point; the processor puts the object on
// the exact parabola of its flight time every frame. Flight time runs at the
// time scale `deltaFromTo` of the object's MonoFloatValueChange, which a
// float-value segment eases, so a flight can change pace as it goes.
//
// A flight that has come down keeps running its action every frame until the
// owner removes the component, releases the entity or launches again.
#include <functional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "framework/view_holders.h"

namespace engine {
class BoxCollider2D;
}

using BallisticAction = std::function<void()>;

struct BallisticSolution {
  engine::Vec3 launchVelocity;
  float targetingRange = 0;  // the range parameter after the search (one past the one used)
  int rangeSteps = 0;        // how often the range had to be raised
  bool ok = true;            // false: no usable arc, launchVelocity is zero (a plain drop)
};

struct HelperBallistic {
  static constexpr float g = 9.81f;
  // The launch solver, single precision. `aim.y` is taken as an absolute height.
  // The range parameter is raised in steps of 1 until the aim is reachable; the
  // search always ends (an aim that no float range reaches gives ok = false).
  static BallisticSolution Solve(engine::Vec3 from, engine::Vec3 aim, float targetingRange);
  // The y of a flight after `age` of flight time.
  static float HeightAt(float fromY, float velocityY, float age) {
    return fromY + age * velocityY + age * age * (-4.905f);
  }
};

// First kind: ends far below the screen (y <= -500).
struct ComponentMoveBallistic {
  BallisticAction action;
  engine::Vec3 launchVelocity;
  engine::Vec3 posFrom;
  engine::Vec3 posTo;
  float age = 0;
  engine::Ref<MonoFloatValueChange> monoFloatValueChange;
  float targetingRange = 1.5f;

  // Launches entCore from its object's world position towards posTo and starts
  // the time-scale tween of the object's MonoFloatValueChange. `age` is left
  // alone. False (with a log line) when the entity has no object or the aim
  // has no arc; the flight then drops straight down from where it stands.
  bool CoreLaunch(engine::Entity entCore, engine::Vec3 posTo, float targetingRange, BallisticAction action);
  // No solver, no tween: the caller sets monoFloatValueChange and its tween.
  void Initialize(engine::Vec3 launchPoint, engine::Vec3 targetPoint, engine::Vec3 launchVelocity,
                  BallisticAction action);
};

// Second kind: ends when it comes down to posEnd.y - 10.
struct ComponentMoveBallistic2 {
  BallisticAction action;
  engine::Vec3 launchVelocity;
  engine::Vec3 posFrom;
  engine::Vec3 posTo0;
  engine::Vec3 posEnd;
  float age = 0;
  engine::Ref<MonoFloatValueChange> monoFloatValueChange;
  float targetingRange = 1.5f;

  // As the first kind's launch, from the given posFrom, and with age reset.
  bool CoreLaunch(engine::Entity entCore, engine::Vec3 posFrom, engine::Vec3 posTo0, engine::Vec3 posEnd,
                  float targetingRange, BallisticAction action);
};

class ProcessorMoveBallistic;

// Holds the second-kind group of a ProcessorMoveBallistic (a processor has one
// group); the ballistic processor adds it to its layer and does its work.
class ProcessorMoveBallisticGroup2 : public engine::Processor {
 public:
  ProcessorMoveBallisticGroup2() { Require<ComponentMoveBallistic2>(); }
  void OnAdd(std::span<const engine::Entity> joined) override;
  ProcessorMoveBallistic* owner = nullptr;
};

// Moves the flights of its own layer: every frame first the first kind, then
// the second, each in group order. At most kCapacity flights of both kinds
// together; flights that join past that are refused (their component removed).
class ProcessorMoveBallistic : public engine::Processor {
 public:
  static constexpr size_t kCapacity = 1000;

  ProcessorMoveBallistic() { Require<ComponentMoveBallistic>(); }
  void Tick() override;
  void OnAdd(std::span<const engine::Entity> joined) override;

  // The second-kind group (empty until the first tick).
  const std::vector<engine::Entity>& Source2() const;
  size_t Count() const { return source.size() + (second_ ? second_->source.size() : 0); }
  size_t Refused() const { return refused_; }

 private:
  friend class ProcessorMoveBallisticGroup2;
  template <class C>
  void RefuseOverflow(std::span<const engine::Entity> joined, const char* what);
  void EnsureSecondGroup();
  void StepFirst(engine::Entity e, float dt);
  void StepSecond(engine::Entity e, float dt);

  ProcessorMoveBallisticGroup2* second_ = nullptr;
  std::vector<engine::Entity> pass_;
  size_t refused_ = 0;
};

// Arms a cannon ball's collider once the ball starts to fall.
class MonoBallisticCore : public engine::Actor {
 public:
  engine::Ref<engine::BoxCollider2D> newCollider2D;
  float y0 = 0;
  bool onOff = false;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override;
};
