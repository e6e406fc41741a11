#pragma once
// The "raid" section of the headless state dump. The raid (enemy houses, boat,
// loot) and the home defence (recorded attacks, repair prices) each add their
// own keys here, so the section reads as one from outside.
#include <functional>

#include <nlohmann/json.hpp>

namespace raid_state {

using Part = std::function<void(nlohmann::ordered_json&)>;
// Adds keys to the section; parts run in the order they were added.
bool Add(Part part);

}  // namespace raid_state
