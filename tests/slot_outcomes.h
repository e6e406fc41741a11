#pragma once
// Deck outcomes the slot-machine tests put at the deck's head.
#include <vector>

#include "slots/outcome_deck.h"

inline SlotsSet Outcome(Enums::TypeCell cell, Enums::TypeSlot slot, std::vector<Enums::TypeSlot> line) {
  SlotsSet s(cell, slot, 0.1f);
  s.arrWinLineSet = std::move(line);
  return s;
}
