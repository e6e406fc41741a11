#pragma once
// One pre-drawn outcome of the slot machines, as the progress record holds it
// in its deck. The deck's builder and its chance table are the machines' own.
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/random.h"

namespace Enums {

// Reel symbols. The values are stored in save files.
enum class TypeSlot : int32_t {
  slotGreen = 0,    // multiplier chip
  slotEnergy = 1,   // spins
  slotRook = 2,     // shield
  slotGoldBig = 3,  // big gold
  slotSword = 4,    // attack time
  slotGold = 5,     // small gold
  none = 6,         // no symbol; never part of an outcome
};

// Outcome kinds. The values are stored in save files.
enum class TypeCell : int32_t {
  triple = 0,
  single = 1,
  dual_gold_2big = 2,
  dual_gold_2small = 3,
  dual_gold_1small_1big = 4,
};

// The symbol's name, which is also the name of its object template.
std::string_view Name(TypeSlot type);

}  // namespace Enums

// One pre-drawn outcome.
struct SlotsSet : IRandom {
  SlotsSet() = default;
  SlotsSet(Enums::TypeCell cell, Enums::TypeSlot slot, float chance)
      : typeCell(cell), typeSlot(slot), chanceAndCount_(chance) {}

  // The weight of the table entry this outcome was copied from.
  float GetChanceAndCount() const override { return chanceAndCount_; }
  void SetChanceAndCount(float value) override { chanceAndCount_ = value; }

  Enums::TypeCell typeCell = Enums::TypeCell::triple;
  // The symbol that is not part of the gold pair.
  Enums::TypeSlot typeSlot = Enums::TypeSlot::slotGreen;
  // The line the reels stop on, index 0 the left reel. A vector, not an
  // array: a save file can hold a line of any length, and the loader has to
  // be able to see that before it is dropped.
  std::vector<Enums::TypeSlot> arrWinLineSet =
      std::vector<Enums::TypeSlot>(3, Enums::TypeSlot::slotGreen);

  bool operator==(const SlotsSet& o) const {
    return chanceAndCount_ == o.chanceAndCount_ && typeCell == o.typeCell &&
           typeSlot == o.typeSlot && arrWinLineSet == o.arrWinLineSet;
  }

 private:
  float chanceAndCount_ = 0.0f;
};

