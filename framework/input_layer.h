#pragma once
// The live input layer the touch controller answers on, and the signal that
// names it. Scripted sequences pin it; the buttons read it.
#include <string>

#include "engine/object.h"

class ActorMouseController;

// Names the input layer that is live from now on.
struct SignalOnNewPhysicsLayer {
  std::string nameLayer;
};

// The live input layer: the touch controller's current layer, which the pin
// writes every frame while it holds.
struct LiveInputLayer {
  static inline int curLayerPhysics = 0;
  static inline std::string curLayerPhysicsString;
  // The touch controller that is up, if any.
  static inline engine::Ref<ActorMouseController> controller;
};
