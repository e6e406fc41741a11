/*
 * Keeps one replaceable clock behind a mutex and turns its readings into bounded instants and
 * absences. AbsenceSeconds reads through WallNow, so a replaced clock moves stamps and absences
 * alike.
 */
#include "app/save/wall_clock.h"

#include <algorithm>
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

DateTime WallNow() {
  WallClockFn clock;
  {
    std::lock_guard lock(ClockMutex());
    // Copied under the lock but called after its release, so a clock function may itself call
    // SetWallClock without deadlock.
    clock = Clock();
  }
  return ClampInstant(clock ? clock() : std::chrono::system_clock::now());
}

DateTime ClampInstant(DateTime t) { return std::clamp(t, kEarliestInstant, kLatestInstant); }

double AbsenceSeconds(DateTime since) {
  // In seconds as doubles: whatever `since` holds, nothing here can overflow.
  using Seconds = std::chrono::duration<double>;
  const double away = (Seconds(WallNow().time_since_epoch()) - Seconds(since.time_since_epoch())).count();
  if (!(away > 0.0)) return 0.0;
  return std::min(away, kMaxSpanSeconds);
}

}  // namespace save
