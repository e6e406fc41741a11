#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

namespace engine {

// The game's logger: stderr, plus a file in the data folder once OpenLogFile ran.
// A line that comes again (the same level and text) within kRepeatSeconds of its
// last writing is not written but counted; the count is written, with the line, once
// that time has passed, at most once per kRepeatSeconds, and when the log is flushed
// or closed. So a line written every frame costs a line every few seconds.
spdlog::logger& Log();
inline constexpr double kRepeatSeconds = 5.0;

// Opens "tarvelle.log" in the folder; the log of the previous run there is kept as
// "tarvelle.log.1" (and the one before that goes).
void OpenLogFile(const std::filesystem::path& dataDir);
// Writes the counts still held back and closes the file.
void CloseLogFile();
// Tests and headless runs can quieten stderr without losing the file.
void SetStderrLevel(spdlog::level::level_enum level);

namespace detail {
void WriteKeyed(spdlog::level::level_enum level, std::string_view key, const std::function<std::string()>& text);
}

// For lines that differ in detail but say one thing, such as one per skipped element
// of a long list: the key groups them as repeats of one line, so the first is written
// and the others counted. The text is only formatted when it is written.
template <class... Args>
void LogRepeated(spdlog::level::level_enum level, std::string_view key, spdlog::format_string_t<Args...> fmt,
                 Args&&... args) {
  if (!Log().should_log(level)) return;
  detail::WriteKeyed(level, key, [&] { return fmt::vformat(fmt, fmt::make_format_args(args...)); });
}
// The run of key's lines is over: its count is written now, and a later line with
// that key is written again.
void EndRepeats(std::string_view key);
// Writes every count held back.
void FlushRepeats();
// Tests: the seconds clock repeats are timed by (a steady clock by default; empty restores it).
void SetRepeatClock(std::function<double()> clock);

}  // namespace engine
