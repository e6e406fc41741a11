#include <nlohmann/json.hpp>

#include "engine/frontend.h"

namespace engine {

void StartGame(const EngineOptions& options) {
  StateDump::Register("screen", [] { return nlohmann::json(); });
  StateDump::Register("inputLayer", [] { return nlohmann::json(); });
  Engine::Get().Start(options);
}

}  // namespace engine
