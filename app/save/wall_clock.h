#pragma once
// The wall clock that save records stamp and measure absence with. Tests and
// developer tools replace it to move time without waiting.
#include <chrono>
#include <functional>

namespace save {

using WallClockFn = std::function<std::chrono::system_clock::time_point()>;

// An empty function puts the system clock back.
void SetWallClock(WallClockFn clock);
std::chrono::system_clock::time_point WallNow();

}  // namespace save
