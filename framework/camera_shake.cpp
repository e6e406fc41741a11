/*
 * Runs one shake at a time as a routine on a layer, writing the shared camera offset each frame
 * until the time is up and then putting it back to zero. The offset is a pure function of time and
 * seed, so no path is kept between frames: the jolts are rebuilt from the seed on each call.
 */
#include "framework/camera_shake.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/view.h"

namespace {

struct ShakeState {
  engine::RoutineHandle handle;
  unsigned seeds = 1;
};
ShakeState& State() {
  static ShakeState r;
  return r;
}

// Returns vibrato + 1 points, the last one at rest. With fadeOut and vibrato 4 the jolts have
// lengths of 1, 0.75, 0.5 and 0.25 times strength.
std::vector<engine::Vec2> Jolts(float strength, int vibrato, float randomness, bool fadeOut, unsigned seed) {
  std::minstd_rand rng(seed);
  std::uniform_real_distribution<float> turn(-randomness, randomness);
  std::vector<engine::Vec2> points;
  points.reserve(static_cast<size_t>(vibrato) + 1);
  float angle = std::uniform_real_distribution<float>(0.0f, 360.0f)(rng);
  for (int i = 0; i < vibrato; ++i) {
    const float fade = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(vibrato) : 1.0f;
    const float rad = angle * std::numbers::pi_v<float> / 180.0f;
    points.push_back({std::cos(rad) * strength * fade, std::sin(rad) * strength * fade});
    angle += 180.0f + turn(rng);
  }
  points.push_back({0, 0});
  return points;
}

engine::Routine Run(float duration, float strength, int vibrato, float randomness, bool fadeOut, unsigned seed) {
  float t = 0;
  for (;;) {
    engine::CameraOffset() = CameraShake::OffsetAt(t, duration, strength, vibrato, randomness, fadeOut, seed);
    if (t >= duration) break;
    co_await engine::NextFrame{};
    t += engine::Time::deltaTime;
  }
  engine::CameraOffset() = {0, 0};
}

}  // namespace

engine::Vec2 CameraShake::OffsetAt(float t, float duration, float strength, int vibrato, float randomness,
                                   bool fadeOut, unsigned seed) {
  if (!(duration > 0) || vibrato <= 0 || !(t < duration) || t < 0) return {0, 0};
  const std::vector<engine::Vec2> points = Jolts(strength, vibrato, randomness, fadeOut, seed);
  // From rest to the first jolt, then jolt to jolt, back to rest at the end.
  const float step = duration / static_cast<float>(vibrato + 1);
  // With duration 0.5 and vibrato 4 a step is 0.1 s, so t = 0.25 gives 2.5: halfway from points[1]
  // to points[2].
  const float at = t / step;
  const int k = static_cast<int>(at);
  const float f = at - static_cast<float>(k);
  const engine::Vec2 from = k == 0 ? engine::Vec2{0, 0} : points[static_cast<size_t>(k - 1)];
  // The clamp covers rounding that would put k one past the last point.
  const engine::Vec2 to = points[static_cast<size_t>(k < static_cast<int>(points.size()) ? k : points.size() - 1)];
  return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

void CameraShake::Shake(float duration, float strength, int vibrato, float randomness, bool fadeOut,
                        engine::Layer* layer) {
  ShakeState& r = State();
  r.handle.Stop();
  // The stopped routine never reaches its own reset, so the offset is cleared here, even when no
  // layer is found below.
  engine::CameraOffset() = {0, 0};
  if (!layer) {
    engine::Scene* app = engine::SceneManager::Get().Find("LayerApp");
    layer = app ? app->layer.get() : nullptr;
  }
  if (!layer) return;
  r.handle = layer->Run(Run(duration, strength, vibrato, randomness, fadeOut, r.seeds++));
}

bool CameraShake::Running() { return State().handle.IsRunning(); }
