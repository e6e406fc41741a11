#pragma once
// What happens when a cooldown expires: the spin refills of both machines.
// Each refill adds its spin and keeps its chain going only below its cap.
#include <cstdint>
#include <functional>
#include <map>

#include "app/save_records.h"

struct CooldownsCallback {
  using Table = std::map<IDcooldowns, std::function<void()>>;

  // One entry per id, filled on first use.
  static const Table& cooldownsCallback();
  // Runs the id's action; the store calls it right after removing an expired head.
  static void Run(IDcooldowns id);

  // Gold-machine refill step; the gold cap and period live with its live data.
  static constexpr int32_t goldNewRotationCountUp = 1;
};
