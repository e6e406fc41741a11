#pragma once
// The game's log written to a fresh folder, for tests that read what it says.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/log.h"

class LogCapture {
 public:
  explicit LogCapture(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / ("tarvelle-log-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    engine::OpenLogFile(dir_);
  }
  ~LogCapture() {
    engine::CloseLogFile();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Closes the file (writing the counts held back) and returns what it holds.
  std::string Text() {
    engine::CloseLogFile();
    return Read(dir_ / "tarvelle.log");
  }
  const std::filesystem::path& Dir() const { return dir_; }

  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // How many lines hold the text.
  static int Lines(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
      end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (log.substr(at, end - at).find(text) != std::string::npos) ++n;
    }
    return n;
  }

 private:
  std::filesystem::path dir_;
};
