/*
 * Evaluates easing curves in float arithmetic and uses them to step tween clocks. A lone clock, a
 * range of Twin records and the split key/clock arrays all end in StepParamWith; they differ in
 * whether the curve is picked by a switch per tween or once per run of equal types. CurveOf with
 * CappedValue has to give the same results as CalculateTween with TweenValue, otherwise a tween's
 * motion would depend on which route stepped it. Nothing here keeps state between calls, so ranges
 * that don't overlap can be stepped in parallel.
 */
#include "framework/easing.h"

#include <cmath>
#include <limits>

namespace {
// Single-precision constants; every curve is float arithmetic throughout.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

float Cube(float a) { return a * a * a; }
float OutCubic(float t) {
  const float a = 1.0f - t;
  return 1.0f - a * a * a;
}
// Two half-size cubics joined at (0.5, 0.5): t = 0.25 gives 0.5 cubed, halved = 0.0625, and t =
// 0.75 gives 0.875 * 0.5 + 0.5 = 0.9375.
float InOutCubicCurve(float t) {
  if (t <= 0.5f) return Cube(2.0f * t) * 0.5f;
  return OutCubic(2.0f * t - 1.0f) * 0.5f + 0.5f;
}
// Inlined wherever it is used, so the curve loops cost no call.
[[gnu::always_inline]] inline float OutBounce(float t) {
  // Four parabolas that meet at height 1, with edges at 4/11, 8/11 and 10/11. The offsets are the
  // arc centres: at t = 6/11 the second arc is at its low point, 0.75.
  if (t < 0.36363637f) return 7.5625f * t * t;
  if (t < 0.72727275f) {
    const float u = t - 0.54545456f;
    return 7.5625f * u * u + 0.75f;
  }
  if (t < 0.90909094f) {
    const float u = t - 0.8181818f;
    return 7.5625f * u * u + 0.9375f;
  }
  const float u = t - 0.95454544f;
  return 7.5625f * u * u + 0.984375f;
}
}  // namespace

namespace {
// Each curve on its own, the same float operations as CalculateTween, so a run
// of tweens of one type is stepped without a dispatch per tween.
template <TypeTween T>
inline float CurveOf(float t) {
  if constexpr (T == TypeTween::Linear) return t;
  else if constexpr (T == TypeTween::OutExpo) return 1.0f - std::exp2(-10.0f * t);
  else if constexpr (T == TypeTween::InCubic) return Cube(t);
  else if constexpr (T == TypeTween::InOutSine) return 0.5f - std::cos(kPi * t) * 0.5f;
  else if constexpr (T == TypeTween::InSine) return 1.0f - std::cos(kHalfPi * t);
  else if constexpr (T == TypeTween::OutSine) return std::sin(kHalfPi * t);
  else if constexpr (T == TypeTween::OutCubic) return OutCubic(t);
  else if constexpr (T == TypeTween::InOutCubic) return InOutCubicCurve(t);
  else if constexpr (T == TypeTween::OutBounce) return OutBounce(t);
  else if constexpr (T == TypeTween::OutInCubic) return InOutCubicCurve(1.0f - t);
  else if constexpr (T == TypeTween::OutCirc) {
    const float u = t - 1.0f;
    return std::sqrt(1.0f - u * u);
  } else if constexpr (T == TypeTween::OutQuart) {
    const float a = 1.0f - t;
    return 1.0f - a * a * a * a;
  } else {
    return 0.0f;
  }
}

// The same cap as TweenValue for a curve value already computed. NaN needs its own test because
// the plain comparison would turn it into 1 even before the start. There is no lower limit, so
// negative values pass through.
inline float CappedValue(float v, float t) {
  if (std::isnan(v)) return t < 0.0f ? 0.0f : 1.0f;
  return v < 1.0f ? v : 1.0f;
}
}  // namespace

float ease::CalculateTween(TypeTween type, float t) {
  switch (type) {
    case TypeTween::Linear: return t;
    // At t = 1 this is 1 - 1/1024, about 0.999. Float rounding reaches 1 only near t = 2.5, so a
    // tween that ends by value runs well past its duration on this curve.
    case TypeTween::OutExpo: return 1.0f - std::exp2(-10.0f * t);
    case TypeTween::InCubic: return Cube(t);
    case TypeTween::InOutSine: return 0.5f - std::cos(kPi * t) * 0.5f;
    case TypeTween::InSine: return 1.0f - std::cos(kHalfPi * t);
    case TypeTween::OutSine: return std::sin(kHalfPi * t);
    case TypeTween::OutCubic: return OutCubic(t);
    case TypeTween::InOutCubic: return InOutCubicCurve(t);
    case TypeTween::OutBounce: return OutBounce(t);
    // The in-out curve run backwards: 1 at t = 0, 0.0625 at t = 0.75 and 0 at t = 1. That is why
    // TweenOver also looks at progress for it.
    case TypeTween::OutInCubic: return InOutCubicCurve(1.0f - t);
    case TypeTween::OutCirc: {
      const float u = t - 1.0f;
      return std::sqrt(1.0f - u * u);
    }
    case TypeTween::OutQuart: {
      const float a = 1.0f - t;
      return 1.0f - a * a * a * a;
    }
  }
  // Reached by a number outside the enumerators, for example one cast from stored data.
  return 0.0f;
}

float ease::TweenValue(TypeTween type, float t) {
  const float v = CalculateTween(type, t);
  if (std::isnan(v)) return t < 0.0f ? 0.0f : 1.0f;
  return v < 1.0f ? v : 1.0f;
}

float ease::EaseClamped(TypeTween type, float t) {
  // Ending here rather than through the curve makes OutExpo land exactly on 1 instead of 0.999.
  if (!(t < 1.0f)) return 1.0f;  // also NaN
  if (t < 0.0f) t = 0.0f;
  return TweenValue(type, t);
}

float ease::Linear(float t) { return t; }
float ease::Instant(float t) { return t < 1.0f ? 0.0f : 1.0f; }
float ease::QuadIn(float t) { return t * t; }
float ease::QuadOut(float t) { return 2.0f * t - t * t; }
// Both halves give 0.5 at t = 0.5; at t = 0.75 the second gives 3 - 1 - 1.125 = 0.875.
float ease::QuadInOut(float t) { return t <= 0.5f ? 2.0f * t * t : 4.0f * t - 1.0f - 2.0f * t * t; }
float ease::InCubic(float t) { return Cube(t); }
float ease::CubeOut(float t) { return 1.0f - InCubic(1.0f - t); }
float ease::InOutCubic(float t) {
  return t <= 0.5f ? InCubic(2.0f * t) * 0.5f : CubeOut(2.0f * t - 1.0f) * 0.5f + 0.5f;
}
// The two factors differ by 1, so the curve ends at 1. It is negative until t is about 0.63 (t =
// 0.5 gives about -0.088), and BackOut mirrors that as an overshoot above 1.
float ease::BackIn(float t) { return t * t * (2.70158f * t - 1.70158f); }
float ease::BackOut(float t) { return 1.0f - BackIn(1.0f - t); }
float ease::BackInOut(float t) {
  return t <= 0.5f ? BackIn(2.0f * t) * 0.5f : BackOut(2.0f * t - 1.0f) * 0.5f + 0.5f;
}
// Starts at 1/1024 rather than 0, as ExpoOut stops 1/1024 short of 1.
float ease::ExpoIn(float t) { return std::exp2(10.0f * (t - 1.0f)); }
float ease::ExpoOut(float t) { return 1.0f - std::exp2(-10.0f * t); }
float ease::ExpoInOut(float t) {
  return t < 0.5f ? ExpoIn(2.0f * t) * 0.5f : ExpoOut(2.0f * t - 1.0f) * 0.5f + 0.5f;
}
float ease::InSine(float t) { return 1.0f - std::cos(t * kHalfPi); }
float ease::OutSine(float t) { return std::sin(t * kHalfPi); }
float ease::InOutSine(float t) { return 0.5f - std::cos(t * kPi) * 0.5f; }
float ease::ElasticIn(float t) { return 1.0f - ElasticOut(1.0f - t); }
// A decaying sine around 1 with period 0.3. The 0.075 shift is a quarter period, so t = 0 gives
// sin(-pi/2) + 1 = 0; later swings go above 1.
float ease::ElasticOut(float t) {
  return std::exp2(-10.0f * t) * std::sin((t - 0.075f) * kTwoPi / 0.3f) + 1.0f;
}
float ease::ElasticInOut(float t) {
  return t <= 0.5f ? ElasticIn(2.0f * t) * 0.5f : ElasticOut(2.0f * t - 1.0f) * 0.5f + 0.5f;
}

namespace {
// One step of a tween clock; inlined into each loop below, the same float
// operations in the same order wherever it runs. `value` is the capped curve.
template <class Value>
inline void StepParamWith(engine::Vec4& param, float delta, Value value) {
  // A zero y marks a clock that has not been stepped. The first step stores 1 / duration there: x
  // = 0.5 gives y = 2, and a 0.1 s frame then adds 0.2 to z. Changing x afterwards has no effect
  // unless y is set back to 0.
  float step = param.y;
  if (step == 0.0f) step = param.x > 0.0f ? 1.0f / param.x : std::numeric_limits<float>::infinity();
  // An infinite y from an earlier call lands here again, so stepping a finished zero-length tween
  // repeats the same result.
  if (!std::isfinite(step) || step < 0.0f) {
    // No duration: the tween is over at its first step. y stays non-zero so the
    // record reads as stepped; w is 1 outright, because some curves (OutExpo)
    // stay below 1 at t = 1 and would never finish.
    param.y = std::numeric_limits<float>::infinity();
    param.z = 1.0f;
    param.w = 1.0f;
    return;
  }
  // Left uncapped, because curves such as OutExpo need progress beyond 1 to finish.
  float progress = param.z + delta * step;
  if (std::isnan(progress)) progress = 1.0f;  // a NaN frame time: treat as done
  param.y = step;
  param.z = progress;
  param.w = value(progress);
}

inline void StepParam(TypeTween type, engine::Vec4& param, float delta) {
  StepParamWith(param, delta, [type](float t) { return ease::TweenValue(type, t); });
}

// Steps records [begin, end), all of curve T.
template <TypeTween T>
bool StepRun(const engine::Vec4* from, engine::Vec4* to, size_t begin, size_t end, float delta) {
  bool over = false;
  for (size_t i = begin; i < end; ++i) {
    engine::Vec4 p = from[i];
    StepParamWith(p, delta, [](float t) { return CappedValue(CurveOf<T>(t), t); });
    to[i] = p;
    // Accumulated without an early exit: the remaining clocks still have to be written to the
    // output array.
    over |= TweenOver(T, p);
  }
  return over;
}

// Picks the curve once for a whole run. A curve left out of this switch would still step correctly
// through the general loop below, with a dispatch per tween.
bool StepRunOf(TypeTween type, const engine::Vec4* from, engine::Vec4* to, size_t begin, size_t end, float delta) {
  switch (type) {
    case TypeTween::Linear: return StepRun<TypeTween::Linear>(from, to, begin, end, delta);
    case TypeTween::OutExpo: return StepRun<TypeTween::OutExpo>(from, to, begin, end, delta);
    case TypeTween::InCubic: return StepRun<TypeTween::InCubic>(from, to, begin, end, delta);
    case TypeTween::InOutSine: return StepRun<TypeTween::InOutSine>(from, to, begin, end, delta);
    case TypeTween::InSine: return StepRun<TypeTween::InSine>(from, to, begin, end, delta);
    case TypeTween::OutSine: return StepRun<TypeTween::OutSine>(from, to, begin, end, delta);
    case TypeTween::OutCubic: return StepRun<TypeTween::OutCubic>(from, to, begin, end, delta);
    case TypeTween::InOutCubic: return StepRun<TypeTween::InOutCubic>(from, to, begin, end, delta);
    case TypeTween::OutBounce: return StepRun<TypeTween::OutBounce>(from, to, begin, end, delta);
    case TypeTween::OutInCubic: return StepRun<TypeTween::OutInCubic>(from, to, begin, end, delta);
    case TypeTween::OutCirc: return StepRun<TypeTween::OutCirc>(from, to, begin, end, delta);
    case TypeTween::OutQuart: return StepRun<TypeTween::OutQuart>(from, to, begin, end, delta);
  }
  bool over = false;  // an unknown curve: the general step
  for (size_t i = begin; i < end; ++i) {
    engine::Vec4 p = from[i];
    StepParam(type, p, delta);
    to[i] = p;
    over |= TweenOver(type, p);
  }
  return over;
}
}  // namespace

void AdvanceTweenParam(TypeTween type, engine::Vec4& param, float delta) { StepParam(type, param, delta); }

void AdvanceTweens(Twin* twins, size_t begin, size_t end, float delta) {
  for (size_t i = begin; i < end; ++i) StepParam(twins[i].typeTween, twins[i].param, delta);
}

bool AdvanceTweenParams(const TwinKey* keys, const engine::Vec4* from, engine::Vec4* to, size_t begin, size_t end,
                        float delta) {
  // Runs of one curve go through that curve's own loop.
  bool over = false;
  // Types A, A, B give the runs [0, 2) and [2, 3). Each run holds at least one record, so the loop
  // moves forward even when neighbouring types differ.
  for (size_t i = begin; i < end;) {
    const TypeTween type = keys[i].typeTween;
    size_t j = i + 1;
    while (j < end && keys[j].typeTween == type) ++j;
    // With ||, later runs would be skipped once one tween was over, leaving their output clocks
    // unwritten.
    over |= StepRunOf(type, from, to, i, j, delta);
    i = j;
  }
  return over;
}

engine::JobHandle JobTweenUpdate::Schedule(size_t count, size_t batch) const {
  // Copied to locals so the job captures values, not this object, which may be a temporary gone
  // before the batches run.
  Twin* twins = nativeParam;
  const float d = delta;
  return engine::ScheduleParallelFor(count, batch,
                                     [twins, d](size_t begin, size_t end) { AdvanceTweens(twins, begin, end, d); });
}
