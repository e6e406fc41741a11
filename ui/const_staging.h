#pragma once
// The tutorial's staged raid on the town hall, as the shield record holds it:
// the raids leave it out of their own plans.
#include "raids/save_shield.h"

namespace TutorialStaging {

// The staged attack: 15 s after the pause, 100 gold, the working house's kind.
inline constexpr float kAttackSeconds = 15.0f;
inline constexpr int kAttackGold = 100;
// The town hall's repair price while it is the staged ruin.
inline constexpr int kRepairGold = 50;
// The city the map lesson points at.
inline constexpr const char* kTutorialCity = "city1";

inline bool IsStagedAttack(const SetDefense& d) {
  return d.offlineSecondsAttack == kAttackSeconds && d.stealMoney == kAttackGold && d.typeHouse == 0;
}

}  // namespace TutorialStaging
