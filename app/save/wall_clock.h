#pragma once
// The wall clock that save records stamp and measure absence with. Tests and
// developer tools replace it to move time without waiting.
//
// Instants the save layer keeps, from a file or from the clock, lie between
// kEarliestInstant and kLatestInstant: two hundred years, so any two of them
// subtract without overflowing the clock's nanosecond ticks. An absence is
// counted in [0, kMaxSpanSeconds]; the same bound holds every timer read from
// a file, either way.
#include <chrono>
#include <functional>

namespace save {

// Wall-clock instants; on disk as UTC milliseconds, so sub-millisecond ticks go.
using DateTime = std::chrono::system_clock::time_point;

inline constexpr DateTime kEarliestInstant{std::chrono::sys_days{std::chrono::year{1900} / 1 / 1}};
inline constexpr DateTime kLatestInstant{std::chrono::sys_days{std::chrono::year{2100} / 1 / 1}};

// Ten years: longer than any timer the game runs, so a longer absence changes nothing more.
inline constexpr double kMaxSpanSeconds = 10.0 * 365.0 * 86400.0;

using WallClockFn = std::function<DateTime()>;

// An empty function puts the system clock back.
void SetWallClock(WallClockFn clock);
// The clock's instant, brought into [kEarliestInstant, kLatestInstant].
DateTime WallNow();

// The nearer end for an instant outside the kept years.
DateTime ClampInstant(DateTime t);

// Seconds from `since` to now, in [0, kMaxSpanSeconds]. A stamp from the
// future (a clock set back, a file from another machine, a run that moved its
// clock on) is no absence; a longer one counts as the bound.
double AbsenceSeconds(DateTime since);

}  // namespace save
