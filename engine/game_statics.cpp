#include "engine/game_statics.h"

#include <vector>

namespace engine {
namespace {
std::vector<std::function<void()>>& StaticResets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}
}  // namespace

void GameStatics::OnReset(std::function<void()> reset) { StaticResets().push_back(std::move(reset)); }

void GameStatics::ResetAll() {
  for (auto& r : StaticResets()) r();
}

}  // namespace engine
