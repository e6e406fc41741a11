#pragma once
// The gold machine's refill, its spin cap and where its saved x6 chips stand.
#include <array>
#include <cstdint>

#include "engine/math.h"
#include "slots/slot_records.h"

struct Const_GoldMashine {
  // Spins one refill adds.
  static constexpr int32_t newRotationCountUp = 1;
  // Seconds of one refill: a day.
  static constexpr float rotationTimerMax = DataSaveMachineGold::kRotationTimerMax;
  // Refills run up to this count; also the spin bar's full mark.
  static constexpr int32_t rotationMaxCount = DataSaveMachineGold::kRotationMaxCount;
  // Restored chips, by chip index: all on one spot above the reels.
  static constexpr size_t kChipPositions = SaveSlotMachineAdd1_static::kGoldChipPlaces;
  static constexpr engine::Vec3 kChipPosition{526.5f, 1435.134f, 0};
  static constexpr std::array<engine::Vec3, kChipPositions> arrPosToslotsX6 = [] {
    std::array<engine::Vec3, kChipPositions> a{};
    a.fill(kChipPosition);
    return a;
  }();
};
