#pragma once
// What the machines let others decide, handed down as functions at start-up.
#include <cstdint>
#include <vector>

#include "app/outcome.h"
#include "engine/routine.h"

// While a lesson is up the tutorial plays the main machine's spins: the line
// the reels stop on, the coins a win rattles and the reward that runs in place
// of the outcome's. The tutorial hands these down; unset, the deck plays.
struct SpinLesson {
  static inline bool (*up)() = nullptr;
  static inline std::vector<Enums::TypeSlot> (*stopLine)() = nullptr;
  static inline int32_t (*coins)() = nullptr;
  static inline engine::RoutineHandle (*reward)() = nullptr;
};
