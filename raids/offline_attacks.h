#pragma once
// The plan of raids on the home island drawn at pause: up to six attacks, each
// at a whole hour after the pause, blocked by shields while they last and
// otherwise taking a share of the attacked house's price, at most the gold the
// earlier attacks of the plan left. Applied at the next read of "SaveShield".

struct OfflineAttacks {
  // Replaces DataSaveShield::inst->defenses by a fresh plan. Every draw comes
  // from Rand::Set: one float per hour check, then one integer for the house.
  static void SetDefense();
};
