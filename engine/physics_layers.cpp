/*
 * Turns collision layer names into numbers and back through one table, where a name's position is
 * its number, so reordering entries renumbers the layers.
 */
#include "engine/physics_layers.h"

#include <array>
#include <string_view>

namespace engine {

namespace {
constexpr std::array<std::string_view, 16> kNames = {
    "Default",     "LayerGame", "LayerSlotsMachine", "LayerSlotMachineGold", "LayerMap",         "LayerTooltip",
    "UI_Bilding",  "UI_Shop",   "UI_Shop2",          "MoveToNewIsland",      "info",             "LayerLeaderBoard",
    "LayerCharacters", "Location03_Inferno", "UI",   "Ignore Raycast"};
}  // namespace

// The match is exact, including case: "UI" gives 14, while "ui" gives -1.
int PhysicsLayers::NameToLayer(const std::string& name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<int>(i);
  return -1;
}

std::string PhysicsLayers::LayerToName(int layer) {
  return layer >= 0 && layer < static_cast<int>(kNames.size()) ? std::string(kNames[static_cast<size_t>(layer)]) : "";
}

}  // namespace engine
