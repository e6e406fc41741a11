#pragma once
// What happens when a cooldown expires: the spin refills of both machines.
// Each refill adds its spin and keeps its chain going only below its cap.
#include <cstdint>

#include "app/cooldowns.h"

struct CooldownRefills {
  // Gold-machine refill step; the gold cap and period live with its live data.
  static constexpr int32_t goldNewRotationCountUp = 1;
};
