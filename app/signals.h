#pragma once
// Signals the shell sends and receives across scenes.
#include <string>

#include "framework/input_layer.h"

// Asks the app actor for a screen change.
struct AddNewLayer {
  std::string newLayer;
  bool onGoldMashine = false;
};
// Pins one input layer every frame for a scripted sequence.
struct SignalAlphaPhysicsLayer {
  std::string nameAlphaLayer;
};
// Releases the pin and sets the given layer once.
struct SignalRemoveAlphaPhysicsLayer {
  std::string nameAlphaLayer;
};
struct SignalSwitchingScreensOn {};
struct SignalSwitchingScreensOff {};
struct SignalCameraMainOn {};
