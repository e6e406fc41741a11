#pragma once
#include <filesystem>
#include <memory>

#include <spdlog/spdlog.h>

namespace engine {

// The game's logger: stderr, plus a file in the data folder once OpenLogFile ran.
spdlog::logger& Log();
void OpenLogFile(const std::filesystem::path& dataDir);
// Tests and headless runs can quieten stderr without losing the file.
void SetStderrLevel(spdlog::level::level_enum level);

}  // namespace engine
