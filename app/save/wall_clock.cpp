#include "app/save/wall_clock.h"

#include <mutex>

namespace save {
namespace {

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}

WallClockFn& Clock() {
  static WallClockFn clock;
  return clock;
}

}  // namespace

void SetWallClock(WallClockFn clock) {
  std::lock_guard lock(ClockMutex());
  Clock() = std::move(clock);
}

std::chrono::system_clock::time_point WallNow() {
  WallClockFn clock;
  {
    std::lock_guard lock(ClockMutex());
    clock = Clock();
  }
  return clock ? clock() : std::chrono::system_clock::now();
}

}  // namespace save
