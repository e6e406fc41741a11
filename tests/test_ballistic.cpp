#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/segments.h"
#include "framework/tween.h"

namespace {

using engine::Entity;
using engine::Vec3;
using engine::World;

// ---- launch solver ---------------------------------------------------------------

// Where a solved arc is when it has covered the horizontal distance to the aim.
float HeightOverAim(Vec3 from, Vec3 aim, Vec3 vel) {
  const float R = std::hypot(aim.x - from.x, aim.z - from.z);
  const float t = R / std::hypot(vel.x, vel.z);
  return from.y + vel.y * t - 4.905f * t * t;
}

struct SolveCase {
  const char* name;
  Vec3 from, aim;
  float range;
  int steps;          // -1: do not check
  float finalRange;   // NaN: do not check
};

class BallisticSolve : public ::testing::TestWithParam<SolveCase> {
 protected:
  void SetUp() override { engine::SetStderrLevel(spdlog::level::off); }
  void TearDown() override { engine::SetStderrLevel(spdlog::level::info); }
};

TEST_P(BallisticSolve, ReachesTheAimOnTheHighArc) {
  const SolveCase& c = GetParam();
  const BallisticSolution s = HelperBallistic::Solve(c.from, c.aim, c.range);
  ASSERT_TRUE(s.ok);
  if (c.steps >= 0) {
    EXPECT_EQ(s.rangeSteps, c.steps);
  }
  if (!std::isnan(c.finalRange)) {
    EXPECT_FLOAT_EQ(s.targetingRange, c.finalRange);
  }
  // The aim's y is absolute, so the arc meets it when launched from height 0.
  if (c.from.y == 0.0f) {
    const float R = std::hypot(c.aim.x - c.from.x, c.aim.z - c.from.z);
    EXPECT_NEAR(HeightOverAim(c.from, c.aim, s.launchVelocity), c.aim.y, 1e-3f * std::max(R, 100.0f));
  }
  // High arc: at least as steep as 45 degrees (just so at the least reaching range).
  EXPECT_GE(s.launchVelocity.y, std::hypot(s.launchVelocity.x, s.launchVelocity.z) * (1.0f - 1e-4f));
  // Horizontal direction towards the aim.
  EXPECT_GE(s.launchVelocity.x * (c.aim.x - c.from.x) + s.launchVelocity.z * (c.aim.z - c.from.z), 0.0f);
}

constexpr float kNoCheck = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, BallisticSolve,
    ::testing::Values(
        // 1.5, 2.5, ... 99.5 fall short of R = 100; 100.5 reaches it; one past that is kept.
        SolveCase{"raisedUntilReachable", {0, 0, 0}, {100, 0, 0}, 1.5f, 99, 101.5f},
        SolveCase{"cannonRangeReachesAtOnce", {0, 0, 0}, {0, 0, 500}, 1000.0f, 0, 1001.0f},
        SolveCase{"aimAboveTheLaunch", {0, 0, 0}, {-60, 200, 80}, 150.0f, 0, 151.0f},
        SolveCase{"coinFountainRange", {540, 0, 0}, {700, 0, 0}, 900.0f, 0, 901.0f},
        SolveCase{"launchedFromAbove", {10, 400, 0}, {200, 0, 0}, 700.0f, -1, kNoCheck},
        // Far past the literal steps: the search skips ahead and still ends reachable.
        SolveCase{"farAimEnds", {0, 0, 0}, {100000, 0, 0}, 1.5f, -1, kNoCheck}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BallisticSolve, CannonSpeedBeforeAnyStep) {
  const BallisticSolution s = HelperBallistic::Solve({0, 0, 0}, {300, 0, 0}, 1000.0f);
  const Vec3 v = s.launchVelocity;
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), std::sqrt(9.81f * 1000.02001f), 1e-3f);
  EXPECT_NEAR(std::sqrt(9.81f * 1000.02001f), 99.05f, 0.01f);
}

TEST_F(BallisticSolve, StraightAboveGoesStraightUp) {
  // No horizontal direction: no division by zero, a vertical throw at the launch speed.
  for (float aimY : {0.0f, 300.0f, -200.0f}) {
    const BallisticSolution s = HelperBallistic::Solve({5, 0, 5}, {5, aimY, 5}, 10.0f);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.launchVelocity.x, 0.0f);
    EXPECT_EQ(s.launchVelocity.z, 0.0f);
    EXPECT_GT(s.launchVelocity.y, 0.0f);
    EXPECT_TRUE(std::isfinite(s.launchVelocity.y));
  }
}

TEST_F(BallisticSolve, HopelessAimsEndWithAPlainDrop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Bad {
    Vec3 aim;
    float range;
  } cases[] = {{{nan, 0, 0}, 1.5f}, {{100, inf, 0}, 1.5f}, {{100, 0, 0}, nan}, {{1e30f, 0, 0}, 1.5f}};
  for (const Bad& b : cases) {
    const BallisticSolution s = HelperBallistic::Solve({0, 0, 0}, b.aim, b.range);
    EXPECT_FALSE(s.ok) << b.aim.x;
    EXPECT_EQ(s.launchVelocity.x, 0.0f);
    EXPECT_EQ(s.launchVelocity.y, 0.0f);
    EXPECT_EQ(s.launchVelocity.z, 0.0f);
  }
}

// ---- flights ---------------------------------------------------------------------------

// The root layer's order: tweens, segment pools and their processor, ballistic.
class BallisticFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Jobs::SetInline(true);
    engine::SetStderrLevel(spdlog::level::off);
    auto& s = engine::SceneManager::Get().LoadFromData("BallisticTest", {{"layer", "Layer"}});
    layer = s.layer.get();
    layer->AddProcessor<ProcessorTween>();
    HelperBuffers::RegisterPools(*layer);
    layer->AddProcessor<ProcessorBuffers>();
    ballistic = &layer->AddProcessor<ProcessorMoveBallistic>();
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // An object with a time-scale holder; scale < 0 leaves the holder off.
  Entity Thing(Vec3 pos, float scale = 1.0f) {
    engine::GameObject* o = engine::SceneManager::Get().CreateEmpty("thing", layer, pos);
    if (scale >= 0) {
      auto* m = o->AddComponent<MonoFloatValueChange>();
      m->val_from = m->val_to = m->deltaFromTo = scale;
    }
    return engine::EntityOf(o);
  }
  // A first-kind flight with the time scale held.
  ComponentMoveBallistic& Fly(Entity e, Vec3 from, Vec3 vel, BallisticAction act = {}) {
    auto& c = World::Get().Add<ComponentMoveBallistic>(e);
    c.Initialize(from, {}, vel, std::move(act));
    if (engine::GameObject* o = engine::ObjectOf(e)) c.monoFloatValueChange = o->GetComponent<MonoFloatValueChange>();
    return c;
  }
  ComponentMoveBallistic2& Fly2(Entity e, Vec3 from, Vec3 vel, float endY, BallisticAction act = {}) {
    auto& c = World::Get().Add<ComponentMoveBallistic2>(e);
    c.posFrom = from;
    c.launchVelocity = vel;
    c.posEnd = {0, endY, 0};
    c.action = std::move(act);
    if (engine::GameObject* o = engine::ObjectOf(e)) c.monoFloatValueChange = o->GetComponent<MonoFloatValueChange>();
    return c;
  }
  void Frame(float dt, int n = 1) {
    for (int i = 0; i < n; ++i) {
      layer->TickProcessors(dt);
      layer->TickActors();
      layer->StepRoutines();
    }
  }
  Vec3 Pos(Entity e) { return engine::ObjectOf(e)->Position(); }

  engine::Layer* layer = nullptr;
  ProcessorMoveBallistic* ballistic = nullptr;
};

TEST_F(BallisticFlight, ExactParabolaWhateverTheFrameSplit) {
  // (100, 300, 0) from the origin is at (100, 295.095, 0) after 1 s of flight time.
  struct Split {
    float scale, dt;
    int frames;
  } splits[] = {{1, 1, 1}, {1, 0.25f, 4}, {2, 0.125f, 4}, {50, 0.02f, 1}};
  for (const Split& s : splits) {
    Entity e = Thing({0, 0, 0}, s.scale);
    Fly(e, {0, 0, 0}, {100, 300, 0});
    Frame(s.dt, s.frames);
    EXPECT_NEAR(World::Get().GetComp<ComponentMoveBallistic>(e).age, 1.0f, 1e-5f) << s.scale;
    EXPECT_NEAR(Pos(e).x, 100.0f, 1e-3f);
    EXPECT_NEAR(Pos(e).y, 295.095f, 1e-3f);
    EXPECT_NEAR(Pos(e).z, 0.0f, 1e-6f);
    World::Get().Remove<ComponentMoveBallistic>(e);
  }
}

struct EndCase {
  const char* name;
  bool second;
  Vec3 from, vel;
  float endY;  // second kind only
  float dt;
  int endFrame;  // the first frame that runs the action
};

class BallisticEnd : public BallisticFlight, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BallisticEnd, ActionFromTheEndFrameOnEveryFrame) {
  const EndCase& c = GetParam();
  Entity e = Thing(c.from);
  int calls = 0;
  auto act = [&calls] { ++calls; };
  if (c.second) Fly2(e, c.from, c.vel, c.endY, act);
  else Fly(e, c.from, c.vel, act);
  Frame(c.dt, c.endFrame - 1);
  EXPECT_EQ(calls, 0);
  const Vec3 before = Pos(e);
  Frame(c.dt);
  EXPECT_EQ(calls, 1);
  // Left where it was; the finished flight keeps calling until its owner ends it.
  Frame(c.dt, 3);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(Pos(e).y, before.y);
  EXPECT_EQ(Pos(e).x, before.x);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BallisticEnd,
    ::testing::Values(
        // y = -4.905 t^2: -490.5 at t = 10, -593.5 at t = 11.
        EndCase{"firstKindBelowMinus500", false, {0, 0, 0}, {0, 0, 0}, 0, 1, 11},
        // -470.9 at t = 24, -613.1 at t = 25.
        EndCase{"firstKindThrownUpFirst", false, {0, 0, 0}, {20, 98.1f, 0}, 0, 1, 25},
        // 45.095 at t = 1, -19.62 at t = 2 (end height 0 - 10).
        EndCase{"secondKindLaunchedDown", true, {0, 100, 0}, {10, -50, 0}, 0, 1, 2},
        // Passes 40 on the way up at t 0.4 without ending; comes down past it at t 20.
        EndCase{"secondKindLaunchedUp", true, {0, 0, 0}, {0, 100, 0}, 50, 0.1f, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BallisticFlight, FirstKindThatNeverFallsFarNeverEnds) {
  // Held at a time scale of 0 it never reaches y -500.
  Entity still = Thing({0, 0, 0}, 0.0f);
  int none = 0;
  Fly(still, {0, 0, 0}, {0, 0, 0}, [&none] { ++none; });
  Frame(1.0f, 100);
  EXPECT_EQ(none, 0);
}

TEST_F(BallisticFlight, OwnersEndOrChainFromTheAction) {
  enum class Do { remove, release, relaunch };
  for (Do what : {Do::remove, Do::release, Do::relaunch}) {
    Entity e = Thing({0, 0, 0});
    int calls = 0, chained = 0;
    Fly(e, {0, 0, 0}, {0, 0, 0}, [&, e, what] {
      ++calls;
      if (what == Do::remove) World::Get().Remove<ComponentMoveBallistic>(e);
      else if (what == Do::release) World::Get().Release(e);
      else World::Get().GetComp<ComponentMoveBallistic>(e).Initialize({0, 0, 0}, {}, {0, 1000, 0}, [&chained] { ++chained; });
    });
    Frame(1.0f, 15);
    EXPECT_EQ(calls, 1) << static_cast<int>(what);
    EXPECT_EQ(chained, 0);
    if (what != Do::relaunch) {
      EXPECT_EQ(ballistic->Count(), 0u);
    } else {
      World::Get().Remove<ComponentMoveBallistic>(e);
    }
  }
}

TEST_F(BallisticFlight, LostObjectCountsAsComeDown) {
  Entity e = Thing({0, 0, 0});
  int calls = 0;
  Fly2(e, {0, 0, 0}, {0, 100, 0}, 1000, [&calls] { ++calls; });
  Frame(0.1f);
  EXPECT_EQ(calls, 0);
  World::Get().Remove<engine::ComponentObj>(e);
  Frame(0.1f);
  EXPECT_EQ(calls, 1);
}

TEST_F(BallisticFlight, LaunchStartsTheTimeScaleTween) {
  // The coin bounce's time scale: 36 eased down to 30 over 0.4 s with InCubic.
  Entity e = Thing({540, 300, 0});
  auto* m = engine::ObjectOf(e)->GetComponent<MonoFloatValueChange>();
  m->val_from = 36;
  m->val_to = 30;
  m->timeTo = 0.4f;
  m->deltaFromTo = 0;
  auto& c = World::Get().Add<ComponentMoveBallistic2>(e);
  ASSERT_TRUE(c.CoreLaunch(e, {540, 300, 0}, {700, 0, 0}, {0, 250, 0}, 1000, {}));
  EXPECT_EQ(m->deltaFromTo, 36.0f);  // jumps to val_from at once
  EXPECT_EQ(c.monoFloatValueChange.Get(), m);
  EXPECT_EQ(c.age, 0.0f);
  constexpr float dt = 1.0f / 64.0f;
  float last = 36;
  for (int i = 0; i < 40; ++i) {
    Frame(dt);
    EXPECT_LE(m->deltaFromTo, last);
    last = m->deltaFromTo;
  }
  EXPECT_EQ(m->deltaFromTo, 30.0f);  // kept at val_to after the tween
  // Flight time runs at the scale.
  const float age = World::Get().GetComp<ComponentMoveBallistic2>(e).age;
  Frame(dt);
  EXPECT_FLOAT_EQ(World::Get().GetComp<ComponentMoveBallistic2>(e).age - age, dt * 30.0f);
}

TEST_F(BallisticFlight, FirstKindLaunchKeepsAgeAndTakesTheObjectsPosition) {
  Entity e = Thing({100, 200, 0});
  auto& c = World::Get().Add<ComponentMoveBallistic>(e);
  c.age = 0;
  EXPECT_TRUE(c.CoreLaunch(e, {400, 0, 0}, 1000, {}));
  EXPECT_EQ(c.posFrom.x, 100.0f);
  EXPECT_EQ(c.posFrom.y, 200.0f);
  EXPECT_EQ(c.posTo.x, 400.0f);
  EXPECT_EQ(c.targetingRange, 1001.0f);
  // Without a holder the flight runs in unscaled time.
  Entity bare = Thing({0, 0, 0}, -1);
  auto& b = World::Get().Add<ComponentMoveBallistic>(bare);
  EXPECT_TRUE(b.CoreLaunch(bare, {50, 0, 0}, 100, {}));
  Frame(0.25f);
  EXPECT_FLOAT_EQ(World::Get().GetComp<ComponentMoveBallistic>(bare).age, 0.25f);
  // No object to launch from: refused.
  Entity none = layer->CreateEntity();
  EXPECT_FALSE(World::Get().Add<ComponentMoveBallistic>(none).CoreLaunch(none, {1, 1, 1}, 1, {}));
}

struct LimitCase {
  const char* name;
  int first, second;
  size_t refused;
};

class BallisticLimit : public BallisticFlight, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(BallisticLimit, ThousandFlightsPerLayer) {
  const LimitCase& c = GetParam();
  std::vector<Entity> all;
  for (int i = 0; i < c.first; ++i) {
    all.push_back(Thing({0, 0, 0}));
    Fly(all.back(), {0, 0, 0}, {0, 10, 0});
  }
  for (int i = 0; i < c.second; ++i) {
    all.push_back(Thing({0, 0, 0}));
    Fly2(all.back(), {0, 0, 0}, {0, 10, 0}, -1000);
  }
  Frame(0.01f);
  EXPECT_EQ(ballistic->Refused(), c.refused);
  EXPECT_EQ(ballistic->Count(), static_cast<size_t>(c.first + c.second) - c.refused);
  EXPECT_LE(ballistic->Count(), ProcessorMoveBallistic::kCapacity);
  size_t flying = 0;
  for (Entity e : all)
    flying += World::Get().Has<ComponentMoveBallistic>(e) || World::Get().Has<ComponentMoveBallistic2>(e);
  EXPECT_EQ(flying, ballistic->Count());
  // Another layer has room of its own.
  engine::Layer other;
  auto& p = other.AddProcessor<ProcessorMoveBallistic>();
  Entity e = other.CreateEntity();
  World::Get().Add<ComponentMoveBallistic2>(e);
  other.TickProcessors(0.01f);
  EXPECT_EQ(p.Count(), 1u);
  EXPECT_EQ(p.Refused(), 0u);
  EXPECT_EQ(ballistic->Count(), flying);
}

INSTANTIATE_TEST_SUITE_P(Cases, BallisticLimit,
                         ::testing::Values(LimitCase{"firstKindFull", 1000, 0, 0},
                                           LimitCase{"firstKindOver", 1003, 0, 3},
                                           LimitCase{"bothKindsShareTheRoom", 990, 20, 10},
                                           LimitCase{"secondKindOver", 0, 1001, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BallisticFlight, CannonBallArmsAfterTheTop) {
  // vy 98.1 at scale 1, dt 1: heights 93.195, 176.58, 250.155, ... top at t 10 (490.5), then down.
  engine::GameObject* o = engine::SceneManager::Get().CreateEmpty("ball", layer, {0, 0, 0});
  auto* col = o->AddComponent<engine::BoxCollider2D>();
  col->Configure({{"enabled", false}});
  auto* m = o->AddComponent<MonoFloatValueChange>();
  m->deltaFromTo = 1;
  auto* core = o->AddComponent<MonoBallisticCore>();
  core->Awake();
  core->OnEnable();
  Entity e = engine::EntityOf(o);
  Fly(e, {0, 0, 0}, {0, 98.1f, 0});
  for (int frame = 1; frame <= 10; ++frame) {
    Frame(1.0f);
    EXPECT_FALSE(col->IsEnabled()) << frame;
    EXPECT_FALSE(core->onOff);
  }
  EXPECT_NEAR(core->y0, 490.5f, 1e-2f);
  Frame(1.0f);  // t 11: 485.6, below the top
  EXPECT_TRUE(core->onOff);
  EXPECT_TRUE(col->IsEnabled());
  col->SetEnabled(false);
  Frame(1.0f);
  EXPECT_FALSE(col->IsEnabled());  // armed once only
}

}  // namespace
