#include "framework/random.h"

#include <cmath>
#include <cstdint>

engine::Vec3 HelperMove::PosToRadius(engine::Vec3 p, float r, RandomGenerator& rng) {
  float a = rng.Range(0.0f, 360.0f) * 0.017453292f;
  return {p.x + std::cos(a) * r, p.y + std::sin(a) * r, p.z};
}

int32_t RoundHalfEven(double value) {
  // Out of range (a counter near the largest gold) or NaN would be undefined.
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}
