#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <memory>
#include <vector>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "framework/tween.h"

namespace {

// 1/64 s frames: a 0.5 s tween steps by exactly 1/32, so frame numbers are exact.
constexpr float kTweenDt = 1.0f / 64.0f;

class TweenTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    engine::Jobs::SetInline(GetParam());
    engine::SetStderrLevel(spdlog::level::off);
    layer = std::make_unique<engine::Layer>();
    proc = &layer->AddProcessor<ProcessorTween>();
  }
  void TearDown() override {
    layer.reset();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  void Frame() {
    layer->TickProcessors(kTweenDt);
    layer->StepRoutines();
  }
  std::unique_ptr<engine::Layer> layer;
  ProcessorTween* proc = nullptr;
};

struct EndCase {
  TypeTween type;
  float duration;
  int releasedInFrame;  // the frame whose tick releases the tween
};

// Created before frame 1: frame 1 packs it and schedules the first step, so
// progress k/32 is read in frame k + 1.
const EndCase kEnds[] = {
    {TypeTween::Linear, 0.5f, 33},
    {TypeTween::InCubic, 0.5f, 33},
    {TypeTween::OutCubic, 0.5f, 33},
    {TypeTween::InOutCubic, 0.5f, 33},
    {TypeTween::OutBounce, 0.5f, 33},
    {TypeTween::InSine, 0.5f, 33},
    {TypeTween::OutExpo, 0.5f, 81},   // 1 - 2^(-10 t) rounds to 1 only at t = 2.5
    {TypeTween::OutCirc, 0.5f, 33},   // exactly 1 at t = 1
    {TypeTween::OutCirc, 0.48f, 63},  // steps past t = 1: falls back, ends when undefined past 2
    {TypeTween::OutSine, 0.5f, 33},   // curves that fall back end at progress 1
    {TypeTween::OutQuart, 0.5f, 33},
    {TypeTween::OutInCubic, 0.5f, 33},
    {TypeTween::Linear, 0.0f, 2},     // no duration: over at the first step
};

TEST_P(TweenTest, ValueLagsOneFrameAndEntityIsReleasedWhenDone) {
  for (const auto& c : kEnds) {
    engine::Entity e = ease::StartTween(c.type, c.duration);
    ASSERT_FALSE(e.Empty());
    float v = -1;
    for (int frame = 1; frame < c.releasedInFrame; ++frame) {
      Frame();
      ASSERT_TRUE(ease::GetTween(e, v)) << static_cast<int>(c.type) << " frame " << frame;
      const float expected = frame == 1 ? 0.0f : ease::TweenValue(c.type, static_cast<float>(frame - 1) / 32.0f);
      if (c.duration == 0.5f) {
        EXPECT_FLOAT_EQ(v, expected) << static_cast<int>(c.type) << " frame " << frame;
      }
      EXPECT_LT(v, 1.0f);
    }
    Frame();
    EXPECT_FALSE(ease::GetTween(e, v)) << static_cast<int>(c.type);
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(engine::World::Get().IsAlive(e));
  }
}

TEST_P(TweenTest, ReleasingOneTweenDoesNotStallTheOthers) {
  engine::Entity a = ease::StartTween(TypeTween::Linear, 0.5f);
  engine::Entity b = ease::StartTween(TypeTween::Linear, 0.5f);
  engine::Entity c = ease::StartTween(TypeTween::Linear, 0.5f);
  for (int i = 0; i < 4; ++i) Frame();
  engine::World::Get().Release(a);  // by its owner, between ticks
  Frame();
  float vb, vc;
  ASSERT_TRUE(ease::GetTween(b, vb));
  ASSERT_TRUE(ease::GetTween(c, vc));
  EXPECT_FLOAT_EQ(vb, 4.0f / 32.0f);
  EXPECT_FLOAT_EQ(vc, 4.0f / 32.0f);
}

TEST_P(TweenTest, SetTweenRestartsARunningTween) {
  engine::Entity e = ease::StartTween(TypeTween::Linear, 0.5f);
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_TRUE(ease::SetTween(e, TypeTween::Linear, 0.5f));
  Frame();  // the old job result must not overwrite the restart
  float v;
  ASSERT_TRUE(ease::GetTween(e, v));
  EXPECT_EQ(v, 0.0f);
  Frame();
  ASSERT_TRUE(ease::GetTween(e, v));
  EXPECT_FLOAT_EQ(v, 1.0f / 32.0f);
}

TEST_P(TweenTest, StaleHandleReadsAsEnded) {
  engine::Entity e = ease::StartTween(TypeTween::Linear, 0.5f);
  engine::World::Get().Release(e);
  engine::Entity reused = ease::StartTween(TypeTween::Linear, 0.5f);
  ASSERT_EQ(reused.id, e.id);
  float v = -1;
  EXPECT_FALSE(ease::GetTween(e, v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(ease::GetTween(reused, v));
}

TEST_P(TweenTest, PastTheLimitANewTweenIsRefused) {
  std::vector<engine::Entity> all;
  for (size_t i = 0; i < ProcessorTween::kCapacity; ++i) all.push_back(ease::StartTween(TypeTween::Linear, 100.0f));
  EXPECT_TRUE(ease::StartTween(TypeTween::Linear, 1.0f).Empty());
  engine::Entity extra = layer->CreateEntity();
  EXPECT_FALSE(ease::SetTween(extra, TypeTween::Linear, 1.0f));
  EXPECT_FALSE(engine::World::Get().Has<ComponentTween>(extra));
  Frame();
  // A component added behind the helpers' back is ended at once, not written past the array.
  engine::Entity sneaky = layer->CreateEntity();
  engine::World::Get().Add<ComponentTween>(sneaky).twin = {sneaky, TypeTween::Linear, {1.0f, 0, 0, 0}};
  Frame();
  EXPECT_FALSE(engine::World::Get().IsAlive(sneaky));
  EXPECT_EQ(proc->source.size(), ProcessorTween::kCapacity);
  Frame();
  float v;
  ASSERT_TRUE(ease::GetTween(all.back(), v));
  EXPECT_GT(v, 0.0f);
  // Room again once one ends.
  engine::World::Get().Release(all.front());
  Frame();
  EXPECT_FALSE(ease::StartTween(TypeTween::Linear, 1.0f).Empty());
}

// The processor's values against the plain step loop: a model that keeps what
// owners read and the step the frame's job works out, advanced by
// AdvanceTweenParam one tween at a time. Bit for bit, every frame, with frame
// times that vary, tweens that end, owners' releases and restarts.
TEST_P(TweenTest, ValuesMatchThePlainStepLoopBitForBit) {
  struct Model {
    engine::Entity e;
    Twin shown;                 // what GetTween gives between ticks
    std::optional<Twin> step;   // the pending job's result
    bool alive = true;
  };
  const float durations[] = {0.0f, 0.05f, 0.2f, 0.48f, 0.5f, 1.3f, 4.0f};
  const float deltas[] = {1.0f / 60.0f, 1.0f / 30.0f, 0.02f, kTweenDt, 0.0f};
  std::vector<Model> models;
  auto start = [&](Model& m, TypeTween type, float duration) {
    m.shown = Twin{m.e, type, {duration, 0, 0, 0}};
    m.step.reset();
  };
  for (int i = 0; i < 700; ++i) {
    const TypeTween type = static_cast<TypeTween>(i % 12);
    const float duration = durations[i % 7];
    Model m{ease::StartTween(type, duration), {}, {}, true};
    ASSERT_FALSE(m.e.Empty());
    start(m, type, duration);
    models.push_back(m);
  }
  for (int frame = 1; frame <= 150; ++frame) {
    const float dt = deltas[frame % 5];
    layer->TickProcessors(dt);
    for (Model& m : models) {
      if (!m.alive) continue;
      if (m.step) m.shown = *m.step;
      if (ProcessorTween::Done(m.shown)) {
        m.alive = false;
        continue;
      }
      Twin next = m.shown;
      AdvanceTweenParam(next.typeTween, next.param, dt);
      m.step = next;
    }
    for (size_t i = 0; i < models.size(); ++i) {
      const Model& m = models[i];
      float v = -1;
      ASSERT_EQ(ease::GetTween(m.e, v), m.alive) << "tween " << i << " frame " << frame;
      if (!m.alive) continue;
      ASSERT_EQ(std::memcmp(&v, &m.shown.param.w, sizeof v), 0)
          << "tween " << i << " frame " << frame << ": " << v << " vs " << m.shown.param.w;
    }
    // Between ticks, as owners do: some release their tween, some restart it.
    for (size_t i = 0; i < models.size(); ++i) {
      Model& m = models[i];
      if (!m.alive) continue;
      if (frame == 20 && i % 9 == 0) {
        engine::World::Get().Release(m.e);
        m.alive = false;
      } else if ((frame == 25 || frame == 26) && i % 5 == 1) {
        ASSERT_TRUE(ease::SetTween(m.e, TypeTween::OutBounce, 0.3f));
        start(m, TypeTween::OutBounce, 0.3f);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, TweenTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Inline" : "Workers"; });

}  // namespace
