#include "framework/helper_routine.h"

#include <algorithm>
#include <climits>

// These waits have no coroutine frame: the runner asks the predicate (or counts
// the passes) in place, at the same passes the equivalent loops would have.

engine::RoutineHandle HelperRoutine::WaitTrue(engine::Layer* layerCore, std::function<bool()> func) {
  return layerCore->Routines().StartPoll(std::move(func));
}

engine::RoutineHandle HelperRoutine::WaitForTrue(engine::Layer* layerCore, std::function<bool()> func,
                                                 std::function<void()> action) {
  return layerCore->Routines().StartPoll(std::move(func), std::move(action));
}

engine::RoutineHandle HelperRoutine::WaitFrame(engine::Layer* layerCore, int numFrame, std::function<void()> action) {
  // The action comes at the pass after numFrame + 1 frame waits.
  const long long passes = std::clamp<long long>(static_cast<long long>(numFrame) + 2, 1, INT_MAX);
  return layerCore->Routines().StartCount(static_cast<int>(passes), std::move(action));
}
