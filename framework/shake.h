#pragma once
// A shake of an object's local position about where it stands, the way a
// camera is shaken by a blast: `vibrato` moves per second, each one at most
// `strength` away and turned by up to `randomness` degrees from straight back
// across; with fadeOut the moves shrink to nothing. It ends where it began,
// also when its routine is stopped half way.
#include <cstdint>
#include <vector>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "framework/random.h"
#include "framework/view_holders.h"

struct HelperShake {
  // The offsets the shake passes through, the last one 0.
  static std::vector<engine::Vec3> Points(float duration, float strength, int vibrato, float randomness, bool fadeOut,
                                          RandomGenerator& rng);
  // Runs on `clock`, whose frame time it follows.
  static engine::Routine ShakePosition(engine::LayerRef<> clock, GoRef target, float duration, float strength,
                                       int vibrato, float randomness, bool fadeOut);
  // Shakes draw from their own generator: the game's shared one never sees them.
  static inline RandomGenerator rng{0x5eed5eedu};
};
