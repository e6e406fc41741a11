#pragma once
// Easing curves and the per-frame tween step. Tweens and moves keep their clock
// in a four-float `param`: x duration (s), y progress per second (0 until the
// first step), z progress (normalised time, never capped), w eased value (capped
// at 1 from above only). A tween ends when w reaches 1.
#include <cstddef>
#include <cstdint>

#include "engine/entity.h"
#include "engine/jobs.h"
#include "engine/math.h"

// The curves tweens and moves use. The numbers are stored in save data and
// scene settings, so they never change.
enum class TypeTween : int16_t {
  Linear = 0,
  OutExpo = 1,
  InCubic = 2,
  InOutSine = 3,
  InSine = 4,
  OutSine = 5,
  OutCubic = 6,
  InOutCubic = 7,
  OutBounce = 8,
  OutInCubic = 9,
  OutCirc = 10,
  OutQuart = 11,
};

// One running tween; also the element of the tween job's array.
struct Twin {
  engine::Entity entity;  // the tween's own entity
  TypeTween typeTween = TypeTween::Linear;
  engine::Vec4 param;  // x duration, y step, z progress, w eased value
};

struct ease {
  // The raw curve at t, exactly as drawn: t is not clamped, and past the end
  // some curves fall back below 1 (OutSine, OutQuart, ...) or are undefined
  // (OutCirc beyond t = 2 gives NaN). An unknown type gives 0.
  static float CalculateTween(TypeTween type, float t);

  // What a tween holds as its value: the curve capped at 1, never NaN. Where
  // the curve is undefined the value is 1 past the end (so the tween finishes)
  // and 0 before the start. Tweens and curved moves use this.
  static float TweenValue(TypeTween type, float t);

  // A move's position fraction: t is clamped to [0, 1] and a finished move
  // (t >= 1, or a 0 / 0 fraction from a move of no length) is exactly at its end
  // point, whatever the curve does past 1. Straight moves and the reel stops use
  // this.
  static float EaseClamped(TypeTween type, float t);

  // Tween accessors (defined with the tween processor, framework/tween.cpp).
  // SetTween gives the entity a ComponentTween {entity, type, (timeTo, 0, 0, 0)},
  // adding it when missing; it returns false and changes nothing when the
  // tween processor is full (5000 live tweens) and the entity had none yet.
  static bool SetTween(engine::Entity entity, TypeTween typeTween, float timeTo);
  // The eased value of a live tween; false with value 0 once it has ended.
  static bool GetTween(engine::Entity entity, float& value);
  // A new tween entity in the tween processor's layer; the empty entity when
  // there is no tween processor or it is full (nothing is created then).
  static engine::Entity StartTween(TypeTween typeTween, float timeTo);

  // The named curve library beside the TypeTween set.
  static float Linear(float t);
  static float Instant(float t);
  static float QuadIn(float t);
  static float QuadOut(float t);
  static float QuadInOut(float t);
  static float InCubic(float t);
  static float CubeOut(float t);
  static float InOutCubic(float t);
  static float BackIn(float t);
  static float BackOut(float t);
  static float BackInOut(float t);
  static float ExpoIn(float t);
  static float ExpoOut(float t);
  static float ExpoInOut(float t);
  static float InSine(float t);
  static float OutSine(float t);
  static float InOutSine(float t);
  static float ElasticIn(float t);
  static float ElasticOut(float t);
  static float ElasticInOut(float t);
};

// Advances one tween clock (x, y, z, w as above) by a frame of `delta` seconds.
// A duration of 0 or below (or one whose step overflows) finishes at once:
// y becomes +infinity so the record reads as stepped, z 1 and w 1.
void AdvanceTweenParam(TypeTween type, engine::Vec4& param, float delta);

// The job step: advances one record; entity, type and duration stay.
inline void AdvanceTween(Twin& r, float delta) { AdvanceTweenParam(r.typeTween, r.param, delta); }

// Advances records [begin, end) of a plain array; the body of the tween job.
void AdvanceTweens(Twin* twins, size_t begin, size_t end, float delta);

// A tween record split for the processor's job: the part no step changes...
struct TwinKey {
  engine::Entity entity;
  TypeTween typeTween = TypeTween::Linear;
};
// ...and the clock, stepped from one array into another (the same step as
// AdvanceTweenParam) so owners can read the old clocks while a job runs.
// Returns whether any of the stepped tweens is over (TweenOver).
bool AdvanceTweenParams(const TwinKey* keys, const engine::Vec4* from, engine::Vec4* to, size_t begin, size_t end,
                        float delta);

// Whether a tween is over: its value reached 1, or it is a curve that falls
// back below 1 after t = 1 and its time is up.
inline bool TweenOver(TypeTween type, const engine::Vec4& param) {
  // Curves that fall back below 1 after t = 1 would never end by value.
  constexpr unsigned kFallsBack = 1u << static_cast<int>(TypeTween::OutSine) |
                                  1u << static_cast<int>(TypeTween::InOutSine) |
                                  1u << static_cast<int>(TypeTween::OutQuart) |
                                  1u << static_cast<int>(TypeTween::OutInCubic);
  const unsigned bit = static_cast<uint16_t>(type);
  const bool fallsBack = bit < 16 && ((kFallsBack >> bit) & 1u) != 0;
  return !(param.w < 1.0f) || (fallsBack && param.z >= 1.0f);
}

// The tween job over an array the caller owns: the caller keeps the array
// alive and untouched until the returned handle is completed.
struct JobTweenUpdate {
  static constexpr size_t kBatch = 32;
  Twin* nativeParam = nullptr;
  float delta = 0;

  void Execute(size_t index) const { AdvanceTween(nativeParam[index], delta); }
  engine::JobHandle Schedule(size_t count, size_t batch = kBatch) const;
};
