#pragma once
// What the machines let others decide, handed down as functions at start-up.
#include <cstdint>
#include <vector>

#include "app/outcome.h"
#include "engine/routine.h"

class MonoMouseOnTriggerEnterButton;
namespace engine {
class Layer;
}

// While a lesson is up the tutorial plays the main machine's spins: the line
// the reels stop on, the coins a win rattles and the reward that runs in place
// of the outcome's. The tutorial hands these down; unset, the deck plays.
struct SpinLesson {
  static inline bool (*up)() = nullptr;
  static inline std::vector<Enums::TypeSlot> (*stopLine)() = nullptr;
  static inline int32_t (*coins)() = nullptr;
  static inline engine::RoutineHandle (*reward)() = nullptr;
};

// The out-of-spins banner's rewarded video is the shop's: whether one is ready
// now, and showing one for the main machine (false: there is no ad service).
struct BannerVideo {
  static inline bool (*available)() = nullptr;
  static inline bool (*show)() = nullptr;
};

// The parts of the machine on screen that the tutorial points at and locks.
struct MachineParts {
  static inline bool (*reelsMoving)() = nullptr;
  // The bet button stops answering.
  static inline void (*lockBet)() = nullptr;
  // The lever's collider goes off.
  static inline void (*lockLever)() = nullptr;
  // The HUD's shop button, the HUD's layer, and its shop look.
  static inline MonoMouseOnTriggerEnterButton* (*shopButton)() = nullptr;
  static inline engine::Layer* (*hudLayer)() = nullptr;
  static inline void (*hudShop)() = nullptr;
};
