#include "framework/random.h"

#include <cmath>

engine::Vec3 HelperMove::PosToRadius(engine::Vec3 p, float r, RandomGenerator& rng) {
  float a = rng.Range(0.0f, 360.0f) * 0.017453292f;
  return {p.x + std::cos(a) * r, p.y + std::sin(a) * r, p.z};
}

int32_t RoundHalfEven(double value) {
  return static_cast<int32_t>(std::nearbyint(value));
}
