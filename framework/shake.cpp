/*
 * Walks an object through a list of offsets around the position it stood at, one straight leg per
 * offset. The offsets are drawn once up front; the coroutine then blends from one to the next by
 * the clock's frame time, and a guard held in the coroutine's frame puts the position back.
 */
#include "framework/shake.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegToRad = 0.01745329252f;

// Puts the object back where the shake found it, however the routine ends.
struct Restore {
  GoRef target;
  engine::Vec3 origin;
  ~Restore() {
    if (engine::GameObject* o = target.Get()) o->transform.localPosition = origin;
  }
};

}  // namespace

std::vector<engine::Vec3> HelperShake::Points(float duration, float strength, int vibrato, float randomness,
                                              bool fadeOut, RandomGenerator& r) {
  // At least two points, so the fade's divisor n - 1 is never 0. Duration 0.5 with vibrato 10
  // gives five points, whose fade factors run 1, 0.75, 0.5 and 0.25 before the closing zero.
  const int n = std::max(2, static_cast<int>(static_cast<float>(std::max(vibrato, 0)) * std::max(duration, 0.0f)));
  std::vector<engine::Vec3> points;
  points.reserve(static_cast<size_t>(n));
  float angle = r.Range(0.0f, 360.0f);
  for (int i = 0; i < n - 1; ++i) {
    const float left = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
    const float s = strength * left;
    if (i > 0) angle = angle - 180.0f + r.Range(-randomness, randomness);
    points.push_back({s * std::cos(angle * kDegToRad), s * std::sin(angle * kDegToRad), 0});
  }
  points.push_back({0, 0, 0});
  return points;
}

engine::Routine HelperShake::ShakePosition(engine::LayerRef<> clock, GoRef target, float duration, float strength,
                                           int vibrato, float randomness, bool fadeOut) {
  engine::GameObject* o = target.Get();
  // Written as a negation so that a NaN duration is refused too.
  if (!o || !(duration > 0)) co_return;
  Restore restore{target, o->transform.localPosition};
  const std::vector<engine::Vec3> points = Points(duration, strength, vibrato, randomness, fadeOut, rng);
  const float leg = duration / static_cast<float>(points.size());
  engine::Vec3 from{0, 0, 0};
  for (const engine::Vec3& to : points) {
    for (float t = 0; t < leg;) {
      engine::Layer* l = clock.Get();
      if (!l) co_return;
      t += l->DeltaTime();
      const float w = std::min(t / leg, 1.0f);
      engine::GameObject* g = target.Get();
      if (!g) co_return;
      g->transform.localPosition = restore.origin + (from + (to - from) * w);
      co_await engine::NextFrame{};
    }
    from = to;
  }
}
