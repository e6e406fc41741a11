/*
 * Formats countdowns by dropping fractions, so 75.9 reads "01:15" and 3599.9 still reads "59:59";
 * from 3600 seconds on, HelperTime::DisplayTime formats the absolute value.
 */
#include "slots/slot_time.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "app/cooldowns.h"

std::string SlotTime::Caption(float seconds) {
  if (!std::isfinite(seconds)) seconds = std::isnan(seconds) ? 0.0f : seconds;
  const bool negative = seconds < 0;
  const float a = std::fabs(seconds);
  if (a >= 3600.0f) return (negative ? "-" : "") + HelperTime::DisplayTime(a);
  const long long whole = static_cast<long long>(std::trunc(a));
  return fmt::format("{}{:02}:{:02}", negative ? "-" : "", whole / 60, whole % 60);
}
