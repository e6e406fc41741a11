#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/easing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reference curves worked out in double from the drawn formulas, so a slip in
// the float code (a wrong constant, branch or sign) shows as a mismatch.
double RefOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double RefInOutCubic(double t) { return t <= 0.5 ? std::pow(2 * t, 3) * 0.5 : RefOutCubic(2 * t - 1) * 0.5 + 0.5; }
double RefOutBounce(double t) {
  const double k = 7.5625;
  if (t < 1 / 2.75) return k * t * t;
  if (t < 2 / 2.75) return k * std::pow(t - 1.5 / 2.75, 2) + 0.75;
  if (t < 2.5 / 2.75) return k * std::pow(t - 2.25 / 2.75, 2) + 0.9375;
  return k * std::pow(t - 2.625 / 2.75, 2) + 0.984375;
}

struct CurveCase {
  TypeTween type;
  const char* name;
  double (*ref)(double);
};

const CurveCase kCurves[] = {
    {TypeTween::Linear, "Linear", [](double t) { return t; }},
    {TypeTween::OutExpo, "OutExpo", [](double t) { return 1 - std::pow(2.0, -10 * t); }},
    {TypeTween::InCubic, "InCubic", [](double t) { return t * t * t; }},
    {TypeTween::InOutSine, "InOutSine", [](double t) { return 0.5 - std::cos(kPi * t) * 0.5; }},
    {TypeTween::InSine, "InSine", [](double t) { return 1 - std::cos(kPi / 2 * t); }},
    {TypeTween::OutSine, "OutSine", [](double t) { return std::sin(kPi / 2 * t); }},
    {TypeTween::OutCubic, "OutCubic", RefOutCubic},
    {TypeTween::InOutCubic, "InOutCubic", RefInOutCubic},
    {TypeTween::OutBounce, "OutBounce", RefOutBounce},
    {TypeTween::OutInCubic, "OutInCubic", [](double t) { return RefInOutCubic(1 - t); }},
    {TypeTween::OutCirc, "OutCirc", [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
    {TypeTween::OutQuart, "OutQuart", [](double t) { return 1 - std::pow(1 - t, 4); }},
};

// Off the OutBounce break points, so float and double take the same branch.
const float kSamples[] = {0.0f, 0.1f, 0.2f, 0.25f, 0.3f, 0.45f, 0.5f, 0.6f, 0.75f, 0.85f, 0.95f, 1.0f};

TEST(Easing, EnumValuesAreFixed) {
  for (size_t i = 0; i < std::size(kCurves); ++i) {
    EXPECT_EQ(static_cast<int16_t>(kCurves[i].type), static_cast<int16_t>(i)) << kCurves[i].name;
  }
  static_assert(sizeof(TypeTween) == 2);
}

TEST(Easing, CurvesMatchFormulas) {
  for (const auto& c : kCurves) {
    for (float t : kSamples) {
      EXPECT_NEAR(ease::CalculateTween(c.type, t), c.ref(t), 2e-6) << c.name << " at " << t;
    }
  }
}

TEST(Easing, CurveEndValues) {
  // Start and end as the curve shapes promise; OutExpo stops short of 1 and
  // OutInCubic runs backwards.
  struct Ends {
    TypeTween type;
    float at0, at1;
  };
  const Ends cases[] = {
      {TypeTween::Linear, 0, 1},     {TypeTween::OutExpo, 0, 0.9990234375f}, {TypeTween::InCubic, 0, 1},
      {TypeTween::InOutSine, 0, 1},  {TypeTween::InSine, 0, 1},              {TypeTween::OutSine, 0, 1},
      {TypeTween::OutCubic, 0, 1},   {TypeTween::InOutCubic, 0, 1},          {TypeTween::OutBounce, 0, 1},
      {TypeTween::OutInCubic, 1, 0}, {TypeTween::OutCirc, 0, 1},             {TypeTween::OutQuart, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ease::CalculateTween(c.type, 0.0f), c.at0) << static_cast<int>(c.type);
    EXPECT_FLOAT_EQ(ease::CalculateTween(c.type, 1.0f), c.at1) << static_cast<int>(c.type);
  }
}

TEST(Easing, UnknownTypeGivesZero) {
  EXPECT_EQ(ease::CalculateTween(static_cast<TypeTween>(12), 0.5f), 0.0f);
  EXPECT_EQ(ease::CalculateTween(static_cast<TypeTween>(-1), 1.0f), 0.0f);
}

TEST(Easing, ProgressIsNotClampedBeforeTheCurve) {
  // Past 1 the raw curve keeps its shape: the tween end rule depends on it.
  EXPECT_FLOAT_EQ(ease::CalculateTween(TypeTween::Linear, 1.5f), 1.5f);
  EXPECT_LT(ease::CalculateTween(TypeTween::OutExpo, 2.4f), 1.0f);
  EXPECT_EQ(ease::CalculateTween(TypeTween::OutExpo, 2.5f), 1.0f);  // 1 - 2^-25 rounds to 1
  EXPECT_NEAR(ease::CalculateTween(TypeTween::OutCirc, 1.5f), std::sqrt(0.75), 1e-6);
  EXPECT_TRUE(std::isnan(ease::CalculateTween(TypeTween::OutCirc, 2.5f)));
}

TEST(Easing, CappedAndClampedValuesAreNeverNaN) {
  const float inputs[] = {-kInf, -1e30f, -3.0f, -0.5f, -1e-6f, 1.0f + 1e-6f, 1.5f, 2.0f,
                          2.0001f, 2.5f, 3.0f, 10.0f, 1e30f, kInf, kNaN};
  for (const auto& c : kCurves) {
    for (float t : inputs) {
      const float v = ease::TweenValue(c.type, t);
      EXPECT_FALSE(std::isnan(v)) << c.name << " at " << t;
      EXPECT_LE(v, 1.0f) << c.name << " at " << t;
      const float m = ease::EaseClamped(c.type, t);
      EXPECT_FALSE(std::isnan(m)) << c.name << " at " << t;
      EXPECT_LE(m, 1.0f) << c.name << " at " << t;
      EXPECT_GE(m, 0.0f) << c.name << " at " << t;
    }
  }
}

TEST(Easing, TweenValueCapsOnlyFromAbove) {
  struct Case {
    TypeTween type;
    float t;
    float expected;
  };
  const Case cases[] = {
      {TypeTween::Linear, 1.5f, 1.0f},
      {TypeTween::Linear, -0.5f, -0.5f},        // no floor
      {TypeTween::OutBounce, 1.2f, 1.0f},
      {TypeTween::OutCirc, 2.5f, 1.0f},         // undefined past 2: finished
      {TypeTween::OutCirc, kNaN, 1.0f},
      {TypeTween::OutCirc, -0.5f, 0.0f},        // undefined before 0: not started
      {TypeTween::InSine, kInf, 1.0f},
      {TypeTween::OutExpo, 2.5f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ease::TweenValue(c.type, c.t), c.expected) << static_cast<int>(c.type) << " at " << c.t;
  }
  EXPECT_LT(ease::TweenValue(TypeTween::OutCirc, 1.5f), 1.0f);  // falls back, as the curve does
}

TEST(Easing, FinishedMoveSitsOnItsEndPoint) {
  // A move past its end, or of no length (0 / 0), must be exactly at the end,
  // even on curves that stop short of 1 or fall back after it.
  const float noLength = kNaN;  // covered / full distance of a move of no length
  for (const auto& c : kCurves) {
    for (float t : {1.0f, 1.5f, 2.5f, 100.0f, kInf, noLength}) {
      EXPECT_EQ(ease::EaseClamped(c.type, t), 1.0f) << c.name << " at " << t;
    }
    EXPECT_FLOAT_EQ(ease::EaseClamped(c.type, -2.0f), ease::TweenValue(c.type, 0.0f)) << c.name;
    for (float t : {0.25f, 0.5f, 0.75f}) {
      EXPECT_EQ(ease::EaseClamped(c.type, t), ease::TweenValue(c.type, t)) << c.name << " at " << t;
    }
  }
}

struct NamedCase {
  const char* name;
  float (*fn)(float);
  double (*ref)(double);
};

double RefBackIn(double t) { return t * t * (2.70158 * t - 1.70158); }
double RefBackOut(double t) { return 1 - RefBackIn(1 - t); }
double RefExpoIn(double t) { return std::pow(2.0, 10 * (t - 1)); }
double RefExpoOut(double t) { return 1 - std::pow(2.0, -10 * t); }
double RefElasticOut(double t) { return std::pow(2.0, -10 * t) * std::sin((t - 0.075) * 2 * kPi / 0.3) + 1; }
double RefElasticIn(double t) { return 1 - RefElasticOut(1 - t); }
double RefCubeOut(double t) { return 1 - std::pow(1 - t, 3); }

const NamedCase kNamed[] = {
    {"Linear", ease::Linear, [](double t) { return t; }},
    {"Instant", ease::Instant, [](double t) { return t < 1 ? 0.0 : 1.0; }},
    {"QuadIn", ease::QuadIn, [](double t) { return t * t; }},
    {"QuadOut", ease::QuadOut, [](double t) { return 2 * t - t * t; }},
    {"QuadInOut", ease::QuadInOut, [](double t) { return t <= 0.5 ? 2 * t * t : 4 * t - 1 - 2 * t * t; }},
    {"InCubic", ease::InCubic, [](double t) { return t * t * t; }},
    {"CubeOut", ease::CubeOut, RefCubeOut},
    {"InOutCubic", ease::InOutCubic,
     [](double t) { return t <= 0.5 ? std::pow(2 * t, 3) * 0.5 : RefCubeOut(2 * t - 1) * 0.5 + 0.5; }},
    {"BackIn", ease::BackIn, RefBackIn},
    {"BackOut", ease::BackOut, RefBackOut},
    {"BackInOut", ease::BackInOut,
     [](double t) { return t <= 0.5 ? RefBackIn(2 * t) * 0.5 : RefBackOut(2 * t - 1) * 0.5 + 0.5; }},
    {"ExpoIn", ease::ExpoIn, RefExpoIn},
    {"ExpoOut", ease::ExpoOut, RefExpoOut},
    {"ExpoInOut", ease::ExpoInOut,
     [](double t) { return t < 0.5 ? RefExpoIn(2 * t) * 0.5 : RefExpoOut(2 * t - 1) * 0.5 + 0.5; }},
    {"InSine", ease::InSine, [](double t) { return 1 - std::cos(t * kPi / 2); }},
    {"OutSine", ease::OutSine, [](double t) { return std::sin(t * kPi / 2); }},
    {"InOutSine", ease::InOutSine, [](double t) { return 0.5 - std::cos(t * kPi) * 0.5; }},
    {"ElasticIn", ease::ElasticIn, RefElasticIn},
    {"ElasticOut", ease::ElasticOut, RefElasticOut},
    {"ElasticInOut", ease::ElasticInOut,
     [](double t) { return t <= 0.5 ? RefElasticIn(2 * t) * 0.5 : RefElasticOut(2 * t - 1) * 0.5 + 0.5; }},
};

TEST(Easing, NamedCurvesMatchFormulas) {
  for (const auto& c : kNamed) {
    for (float t : kSamples) {
      EXPECT_NEAR(c.fn(t), c.ref(t), 1e-5) << c.name << " at " << t;
    }
  }
  EXPECT_EQ(ease::Instant(kNaN), 1.0f);  // NaN is not below 1
  EXPECT_EQ(ease::Instant(0.999f), 0.0f);
}

// ---- The tween step ----

Twin MakeTwin(TypeTween type, float duration, uint32_t id = 7, uint32_t gen = 3) {
  Twin r;
  r.entity = {id, gen};
  r.typeTween = type;
  r.param = {duration, 0, 0, 0};
  return r;
}

// Frames of `delta` until the capped value first reaches 1.
int FramesToFinish(Twin r, float delta, int limit = 1000) {
  for (int frame = 1; frame <= limit; ++frame) {
    AdvanceTween(r, delta);
    if (!(r.param.w < 1.0f)) return frame;
  }
  return -1;
}

TEST(TweenStep, FirstStepSetsRateAndProgress) {
  Twin r = MakeTwin(TypeTween::Linear, 0.5f);
  AdvanceTween(r, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(r.param.y, 2.0f);
  EXPECT_NEAR(r.param.z, 1.0 / 30.0, 1e-6);
  EXPECT_NEAR(r.param.w, 1.0 / 30.0, 1e-6);
  EXPECT_EQ(r.param.x, 0.5f);
  EXPECT_EQ(r.entity, (engine::Entity{7, 3}));
  EXPECT_EQ(r.typeTween, TypeTween::Linear);
}

TEST(TweenStep, ExistingRateIsKept) {
  Twin r = MakeTwin(TypeTween::Linear, 1.0f);
  r.param.y = 4.0f;  // a rate already set wins over 1 / duration
  AdvanceTween(r, 0.125f);
  EXPECT_FLOAT_EQ(r.param.z, 0.5f);
  EXPECT_FLOAT_EQ(r.param.y, 4.0f);
}

TEST(TweenStep, ProgressRunsPastOneWhileValueIsCapped) {
  Twin r = MakeTwin(TypeTween::Linear, 1.0f);
  for (int i = 0; i < 12; ++i) AdvanceTween(r, 0.125f);
  EXPECT_FLOAT_EQ(r.param.z, 1.5f);
  EXPECT_EQ(r.param.w, 1.0f);
}

TEST(TweenStep, FrameInWhichEachCurveFinishes) {
  // 1 s tweens. Frames of 0.125 s are exact in binary: progress k / 8 at frame k.
  struct Case {
    TypeTween type;
    float delta;
    int frame;
  };
  const Case cases[] = {
      {TypeTween::Linear, 0.125f, 8},     {TypeTween::InCubic, 0.125f, 8},    {TypeTween::InSine, 0.125f, 8},
      {TypeTween::OutCubic, 0.125f, 8},   {TypeTween::InOutCubic, 0.125f, 8}, {TypeTween::OutBounce, 0.125f, 8},
      {TypeTween::OutExpo, 0.125f, 20},   // 1 - 2^(-10 t) is 1 in float only from t = 2.5
      {TypeTween::OutCirc, 0.125f, 8},    // lands on t = 1 exactly
      {TypeTween::OutCirc, 0.3f, 7},      // steps over 1, falls back, and is done once t passes 2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FramesToFinish(MakeTwin(c.type, 1.0f), c.delta), c.frame)
        << static_cast<int>(c.type) << " delta " << c.delta;
  }
}

TEST(TweenStep, NoDurationFinishesAtOnceWithoutNaN) {
  struct Case {
    float duration;
    float delta;
  };
  const Case cases[] = {{0.0f, 1.0f / 60.0f}, {0.0f, 0.0f}, {-0.0f, 0.1f}, {-1.0f, 0.1f}, {kNaN, 0.1f},
                        {1e-45f, 0.1f}};  // 1 / denormal overflows
  for (const auto& k : kCurves) {
    for (const auto& c : cases) {
      Twin r = MakeTwin(k.type, c.duration);
      AdvanceTween(r, c.delta);
      EXPECT_EQ(r.param.z, 1.0f) << k.name << " duration " << c.duration << " delta " << c.delta;
      EXPECT_EQ(r.param.w, 1.0f) << k.name << " duration " << c.duration << " delta " << c.delta;
      EXPECT_NE(r.param.y, 0.0f) << k.name;  // reads as stepped
      AdvanceTween(r, c.delta);              // and stays finished
      EXPECT_EQ(r.param.z, 1.0f) << k.name;
      EXPECT_EQ(r.param.w, 1.0f) << k.name;
    }
  }
}

TEST(TweenStep, BadFrameTimeGivesNoNaN) {
  for (const auto& k : kCurves) {
    for (float delta : {kNaN, kInf}) {
      Twin r = MakeTwin(k.type, 0.5f);
      AdvanceTween(r, delta);
      EXPECT_FALSE(std::isnan(r.param.z)) << k.name << " delta " << delta;
      EXPECT_FALSE(std::isnan(r.param.w)) << k.name << " delta " << delta;
      EXPECT_LE(r.param.w, 1.0f) << k.name;
    }
  }
}

// The job's split step runs each curve in its own loop: it must give what the
// one-record step gives, bit for bit, for runs of one curve, lone records,
// unknown types and clocks at their edges, and report a record that is over.
TEST(TweenStep, SplitStepMatchesTheOneRecordStep) {
  const engine::Vec4 clocks[] = {{0.5f, 0, 0, 0},      {2.0f, 0.5f, 0.3f, 0.2f}, {0, 0, 0, 0},
                                 {1.0f, 1.0f, 0.99f, 0.9f}, {-1.0f, 0, 0, 0},     {1.0f, kInf, 1.0f, 1.0f},
                                 {1e-30f, 0, 0, 0},    {3.0f, 1.0f / 3.0f, 1.7f, 1.0f}};
  const float deltas[] = {1.0f / 60.0f, 0.25f, 0.0f, kNaN, -0.1f};
  std::vector<TwinKey> keys;
  std::vector<engine::Vec4> from;
  // Types in runs of 1 to 5, with unknown ones among them.
  for (int i = 0; i < 300; ++i) {
    const int type = (i / (1 + i % 5)) % 15 - 1;
    keys.push_back({{static_cast<uint32_t>(i + 1), 1}, static_cast<TypeTween>(type)});
    from.push_back(clocks[i % 8]);
  }
  for (float delta : deltas) {
    std::vector<engine::Vec4> to(from.size());
    for (size_t begin = 0; begin < from.size(); begin += 32) {
      const size_t end = std::min(from.size(), begin + 32);
      bool over = false;
      for (size_t i = begin; i < end; ++i) {
        engine::Vec4 p = from[i];
        AdvanceTweenParam(keys[i].typeTween, p, delta);
        over |= TweenOver(keys[i].typeTween, p);
      }
      EXPECT_EQ(AdvanceTweenParams(keys.data(), from.data(), to.data(), begin, end, delta), over) << begin;
      for (size_t i = begin; i < end; ++i) {
        engine::Vec4 p = from[i];
        AdvanceTweenParam(keys[i].typeTween, p, delta);
        ASSERT_EQ(std::memcmp(&p, &to[i], sizeof p), 0)
            << "record " << i << " type " << static_cast<int>(keys[i].typeTween) << " delta " << delta;
      }
    }
  }
}

TEST(TweenStep, ArrayStepTouchesOnlyItsRange) {
  std::vector<Twin> twins(10, MakeTwin(TypeTween::Linear, 1.0f));
  AdvanceTweens(twins.data(), 3, 7, 0.25f);
  for (size_t i = 0; i < twins.size(); ++i) {
    EXPECT_EQ(twins[i].param.z, (i >= 3 && i < 7) ? 0.25f : 0.0f) << i;
  }
}

}  // namespace
