#include "engine/log.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine {
namespace {

constexpr const char* kStderrPattern = "[%H:%M:%S.%e] [%l] %v";
constexpr const char* kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";
// A flood of distinct lines must not grow the table without end.
constexpr size_t kMaxKeys = 4096;
constexpr double kSweepSeconds = 1.0;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sits in front of the real sinks and holds back repeats. A line is keyed by its
// level and text, or by the caller's key (LogRepeated).
class RepeatSink final : public spdlog::sinks::dist_sink<std::mutex> {
 public:
  void SetClock(std::function<double()> c) {
    std::lock_guard lock(mutex_);
    clock_ = c ? std::move(c) : SteadySeconds;
    lastSweep_ = clock_() - kSweepSeconds;
  }

  // False when the line was held back.
  bool Keyed(spdlog::level::level_enum level, std::string_view key, const std::function<std::string()>& text) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    Sweep(now);
    if (Held(key, now)) return false;
    std::string line = text();
    Remember(std::string(key), level, line, now);
    Forward(level, line);
    return true;
  }

  void End(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    WriteCount(it->second, clock_());
    entries_.erase(it);
  }

  void FlushAll() {
    std::lock_guard lock(mutex_);
    WriteAllCounts(clock_());
    entries_.clear();
    for (auto& s : sinks_) s->flush();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const double now = clock_();
    Sweep(now);
    std::string key;
    key.reserve(msg.payload.size() + 2);
    key += static_cast<char>('0' + static_cast<int>(msg.level));
    key += ' ';
    key.append(msg.payload.data(), msg.payload.size());
    if (Held(key, now)) return;
    Remember(std::move(key), msg.level, std::string(msg.payload.data(), msg.payload.size()), now);
    dist_sink::sink_it_(msg);
  }

 private:
  struct Entry {
    spdlog::level::level_enum level;
    std::string text;        // the line as first written
    double writtenAt = 0;    // when the line or its count was last written
    long long held = 0;      // repeats since then
  };

  // True when the line is a repeat and is not to be written itself: counted while
  // its time runs, or written as the count once the time has passed.
  bool Held(std::string_view key, double now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    Entry& e = it->second;
    if (now - e.writtenAt < kRepeatSeconds) {
      ++e.held;
      return true;
    }
    if (e.held == 0) {
      // Quiet for long enough: the line starts afresh.
      entries_.erase(it);
      return false;
    }
    ++e.held;
    WriteCount(e, now);
    return true;
  }

  void Remember(std::string key, spdlog::level::level_enum level, std::string text, double now) {
    if (entries_.size() >= kMaxKeys) {
      WriteAllCounts(now);
      entries_.clear();
    }
    entries_.insert_or_assign(std::move(key), Entry{level, std::move(text), now, 0});
  }

  void WriteCount(Entry& e, double now) {
    if (e.held == 0) return;
    Forward(e.level, fmt::format("[{} more like this in {:.1f} s] {}", e.held, now - e.writtenAt, e.text));
    e.held = 0;
    e.writtenAt = now;
  }

  void WriteAllCounts(double now) {
    for (auto& [key, e] : entries_) WriteCount(e, now);
  }

  // Counts whose time has passed are written even if their line does not come again.
  void Sweep(double now) {
    if (now - lastSweep_ < kSweepSeconds) return;
    lastSweep_ = now;
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& e = it->second;
      if (now - e.writtenAt < kRepeatSeconds) {
        ++it;
      } else if (e.held > 0) {
        WriteCount(e, now);
        ++it;
      } else {
        it = entries_.erase(it);
      }
    }
  }

  void Forward(spdlog::level::level_enum level, std::string_view text) {
    spdlog::details::log_msg msg("tarvelle", level, spdlog::string_view_t(text.data(), text.size()));
    dist_sink::sink_it_(msg);
  }

  std::function<double()> clock_ = SteadySeconds;
  std::map<std::string, Entry, std::less<>> entries_;
  double lastSweep_ = 0;
};

// The log file, which must never end the game: a line that cannot be written
// (a full disk) is dropped, and once the file takes lines again it says how many
// went and why.
class DroppingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit DroppingFileSink(const std::string& path, bool truncate)
      : inner_(std::make_unique<spdlog::sinks::basic_file_sink_st>(path, truncate)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (failing_) ++dropped_;  // a line written while the file fails may never reach it
    try {
      inner_->log(msg);
    } catch (const std::exception& e) {
      Failed(e.what());
    }
  }
  void set_pattern_(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter_(std::unique_ptr<spdlog::formatter> f) override { inner_->set_formatter(std::move(f)); }
  void flush_() override {
    try {
      Flush();
    } catch (const std::exception& e) {
      Failed(e.what());
    }
  }

 private:
  void Flush() {
    inner_->flush();
    if (!failing_) return;
    failing_ = false;
    const std::string note =
        fmt::format("the log could not be written ({}); up to {} lines are missing before this one", why_, dropped_);
    dropped_ = 0;
    spdlog::details::log_msg m("tarvelle", spdlog::level::warn, spdlog::string_view_t(note.data(), note.size()));
    inner_->log(m);
    inner_->flush();
  }
  void Failed(const std::string& why) {
    if (!failing_) {
      failing_ = true;
      why_ = why;
      dropped_ = 1;
    }
  }

  std::unique_ptr<spdlog::sinks::basic_file_sink_st> inner_;
  bool failing_ = false;
  long long dropped_ = 0;
  std::string why_;
};

struct LogState {
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> stderrSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  std::shared_ptr<RepeatSink> repeats = std::make_shared<RepeatSink>();
  std::shared_ptr<spdlog::sinks::sink> file;
  std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("tarvelle", repeats);
  LogState() {
    stderrSink->set_pattern(kStderrPattern);
    repeats->add_sink(stderrSink);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::info);
    // The counts still held back are written on the way out.
    std::atexit([] { FlushRepeats(); });
  }
};

LogState& State() {
  // Never torn down: whatever logs late in the exit still finds it.
  static LogState* state = new LogState;
  return *state;
}

}  // namespace

spdlog::logger& Log() { return *State().logger; }

void CloseLogFile() {
  auto& st = State();
  st.repeats->FlushAll();
  if (!st.file) return;
  st.repeats->remove_sink(st.file);
  st.file.reset();
}

void OpenLogFile(const std::filesystem::path& dataDir) {
  auto& st = State();
  CloseLogFile();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  const auto path = dataDir / "tarvelle.log";
  auto previous = path;
  previous += ".1";
  bool rotated = true;
  if (std::filesystem::exists(path, ec)) {
    std::filesystem::rename(path, previous, ec);
    rotated = !ec;
  }
  try {
    auto file = std::make_shared<DroppingFileSink>(path.string(), !rotated);
    file->set_pattern(kFilePattern);
    st.file = file;
    st.repeats->add_sink(file);
  } catch (const spdlog::spdlog_ex& e) {
    st.logger->warn("log file not opened: {}", e.what());
    return;
  }
  if (!rotated) st.logger->warn("the previous log was not kept as {}: {}", previous.string(), ec.message());
}

void SetStderrLevel(spdlog::level::level_enum level) { State().stderrSink->set_level(level); }

namespace detail {
void WriteKeyed(spdlog::level::level_enum level, std::string_view key, const std::function<std::string()>& text) {
  if (State().repeats->Keyed(level, key, text) && level >= spdlog::level::info) State().repeats->flush();
}
}  // namespace detail

void EndRepeats(std::string_view key) { State().repeats->End(key); }

void FlushRepeats() { State().repeats->FlushAll(); }

void SetRepeatClock(std::function<double()> clock) { State().repeats->SetClock(std::move(clock)); }

}  // namespace engine
