/*
 * Samples the shake's offset every 5 ms over its whole length for three settings and checks its
 * size, its fading and its rest. OffsetAt takes the time as an argument, so no frames need to run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/camera_shake.h"

// The shake stays within its strength, fades when asked, and ends at rest.
TEST(CameraShake, StaysWithinItsStrengthAndEndsAtRest) {
  struct Case {
    float duration, strength;
    int vibrato;
    bool fade;
  } cases[] = {{1.0f, 22.0f, 10, true}, {0.8f, 25.2f, 24, true}, {1.2f, 20.5f, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vibrato);
    float most = 0, late = 0;
    for (float t = 0; t < c.duration; t += 0.005f) {
      const engine::Vec2 o = CameraShake::OffsetAt(t, c.duration, c.strength, c.vibrato, 90, c.fade, 7);
      const float d = std::hypot(o.x, o.y);
      EXPECT_LE(d, c.strength + 1e-3f);
      most = std::max(most, d);
      // Only the last tenth counts as late. For strength 22 the offset there must stay under 6.6,
      // while the peak over the whole run must pass 11.
      if (t > c.duration * 0.9f) late = std::max(late, d);
    }
    EXPECT_GT(most, c.strength * 0.5f) << "it does shake";
    if (c.fade) EXPECT_LT(late, c.strength * 0.3f) << "and dies down";
    const engine::Vec2 end = CameraShake::OffsetAt(c.duration, c.duration, c.strength, c.vibrato, 90, c.fade, 7);
    EXPECT_EQ(end.x, 0);
    EXPECT_EQ(end.y, 0);
  }
  const engine::Vec2 none = CameraShake::OffsetAt(0.1f, 0, 20, 10, 90, true, 1);
  EXPECT_EQ(none.x, 0) << "a shake of no time does nothing";
}
