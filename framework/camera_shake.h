#pragma once
// Shakes the main camera: `vibrato` jolts over `duration` seconds, each up to
// `strength` world units from rest in a direction turned by at most
// `randomness` degrees from the last one's opposite, easing out to rest when
// `fadeOut` is set. A new shake replaces a running one. The jolts' directions
// come from a generator of their own, so a shake draws nothing from the
// shared random source.
#include "engine/layer.h"
#include "engine/math.h"

struct CameraShake {
  static void Shake(float duration, float strength, int vibrato, float randomness, bool fadeOut,
                    engine::Layer* layer = nullptr);
  static bool Running();
  // The offset `t` seconds into a shake (for tests).
  static engine::Vec2 OffsetAt(float t, float duration, float strength, int vibrato, float randomness,
                               bool fadeOut, unsigned seed);
};
