#pragma once
// Payout units, bonus factors, refill time and spin caps of the main machine.
#include <cstdint>

struct ConstSlotValue {
  // Attack cooldown seconds cut per bet unit by a triple sword.
  static constexpr float bonusDeltimerAttack = 120.0f;
  // Payout units: small gold (S) and big gold (B).
  static constexpr int32_t valueGoldSmall = 10;
  static constexpr int32_t valueGoldBig = 30;
  // Bonus factors of a gold pair (M2) and a gold triple (M3).
  static constexpr int32_t valueGold2BonusMulti = 10;
  static constexpr int32_t valueGold3BonusMulti = 30;
  // Seconds per refilled spin.
  static constexpr float newRotationTimerMax = 180.0f;
  static constexpr int32_t rotationMaxCountBunnerUp = 100;
  static constexpr int32_t rotationMaxCountDefault = 50;
  // The live cap; only the spin-limit subscription moves it between the two above.
  static inline int32_t rotationMaxCount = rotationMaxCountDefault;

  static constexpr float NewRotationTimerMax() { return newRotationTimerMax; }
  // Spins added per refill step.
  static constexpr int32_t NewRotationCountUp() { return 1; }
  // Read at every call: the cap can change while the game runs.
  static bool CheckRotation(int32_t value) { return value < rotationMaxCount; }
};
