#include "engine/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine {
namespace {

struct LogState {
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> stderrSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("tarvelle", stderrSink);
  LogState() {
    logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::info);
  }
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

spdlog::logger& Log() { return *State().logger; }

void OpenLogFile(const std::filesystem::path& dataDir) {
  auto& st = State();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  try {
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dataDir / "tarvelle.log").string(), true);
    st.logger->sinks().push_back(file);
  } catch (const spdlog::spdlog_ex& e) {
    st.logger->warn("log file not opened: {}", e.what());
  }
}

void SetStderrLevel(spdlog::level::level_enum level) { State().stderrSink->set_level(level); }

}  // namespace engine
