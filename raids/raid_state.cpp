/*
 * Collects the writers of the "raid" section and runs them, in order, on a fresh object per dump;
 * the function-local list exists before any static initialiser's Add uses it.
 */
#include "raids/raid_state.h"

#include <vector>

#include "engine/engine.h"

namespace raid_state {
namespace {

std::vector<Part>& Parts() {
  static std::vector<Part> parts;
  return parts;
}

nlohmann::ordered_json Section() {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const Part& p : Parts()) p(j);
  return j;
}

const bool registered = (engine::StateDump::Register("raid", Section), true);

}  // namespace

bool Add(Part part) {
  Parts().push_back(std::move(part));
  return true;
}

}  // namespace raid_state
