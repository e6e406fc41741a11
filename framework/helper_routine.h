#pragma once
// The polling waits that states, buttons and effects use. Each starts its own
// routine on the given layer and returns the handle; nothing runs inside the call.
#include <functional>

#include "engine/layer.h"

struct HelperRoutine {
  static engine::RoutineHandle WaitTrue(engine::Layer* layerCore, std::function<bool()> func);
  static engine::RoutineHandle WaitForTrue(engine::Layer* layerCore, std::function<bool()> func, std::function<void()> action);
  static engine::RoutineHandle WaitFrame(engine::Layer* layerCore, int numFrame, std::function<void()> action);
};

struct HelperDelegats {
  template <class F, class... A>
  static void ActionInvoke(const F& action, A&&... args) {
    if (action) action(std::forward<A>(args)...);
  }
};
