#pragma once
#include <functional>

namespace engine {

// What a game keeps in statics goes back to its start values when a game
// starts, so games can follow one another in one process. Each owner
// registers the reset of its own statics.
struct GameStatics {
  static void OnReset(std::function<void()> reset);
  static void ResetAll();
};

}  // namespace engine
