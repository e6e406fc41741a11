#pragma once
// Named collision layers. Input layers are these names: a touch only reaches
// colliders on the live layer's number.
#include <string>

namespace engine {

struct PhysicsLayers {
  // The layer number of a name, -1 for a name the game does not know.
  static int NameToLayer(const std::string& name);
  static std::string LayerToName(int layer);
};

}  // namespace engine
