#include "framework/helper_routine.h"

using engine::NextFrame;
using engine::Routine;

namespace {

Routine WaitTrueRoutine(std::function<bool()> func) {
  while (!func()) co_await NextFrame{};
}

Routine WaitForTrueRoutine(std::function<bool()> func, std::function<void()> action) {
  while (!func()) co_await NextFrame{};
  action();
}

Routine WaitFrameRoutine(int numFrame, std::function<void()> action) {
  for (int i = 0;; ++i) {
    if (i > numFrame) {
      action();
      co_return;
    }
    co_await NextFrame{};
  }
}

}  // namespace

engine::RoutineHandle HelperRoutine::WaitTrue(engine::Layer* layerCore, std::function<bool()> func) {
  return layerCore->Run(WaitTrueRoutine(std::move(func)));
}

engine::RoutineHandle HelperRoutine::WaitForTrue(engine::Layer* layerCore, std::function<bool()> func,
                                                 std::function<void()> action) {
  return layerCore->Run(WaitForTrueRoutine(std::move(func), std::move(action)));
}

engine::RoutineHandle HelperRoutine::WaitFrame(engine::Layer* layerCore, int numFrame, std::function<void()> action) {
  return layerCore->Run(WaitFrameRoutine(numFrame, std::move(action)));
}
