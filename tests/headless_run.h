#pragma once
// Runs the real game binary headless on a script; for tests that check it from outside.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include "build_paths.h"

struct HeadlessResult {
  int status = -1;
  std::string out;
};

// Runs a shell command line and collects its stdout and exit status.
inline HeadlessResult RunShell(const std::string& cmd) {
  HeadlessResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The states a run printed, in order (its lines that are JSON objects).
inline std::vector<nlohmann::json> States(const std::string& out) {
  std::vector<nlohmann::json> v;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') v.push_back(nlohmann::json::parse(line));
  return v;
}

inline HeadlessResult RunHeadlessScript(const std::string& script, const std::filesystem::path& dataDir,
                                        const std::string& extraArgs = "") {
  std::filesystem::create_directories(dataDir);
  auto path = dataDir.parent_path() / (dataDir.filename().string() + ".script");
  std::ofstream(path) << script;
  std::string cmd = std::string(TARVELLE_BINARY) + " --headless --data-dir '" + dataDir.string() + "' --script '" +
                    path.string() + "' " + extraArgs + " 2>/dev/null";
  return RunShell(cmd);
}

// Runs the game binary with the arguments as given to a shell (and, before them, any
// environment settings such as "env -u DISPLAY"); out holds stdout and stderr together.
inline HeadlessResult RunTarvelle(const std::string& args, const std::string& envPrefix = "") {
  std::string cmd = envPrefix + (envPrefix.empty() ? "" : " ") + TARVELLE_BINARY + " " + args + " 2>&1";
  return RunShell(cmd);
}

inline std::filesystem::path FreshDir(const std::string& name) {
  auto d = std::filesystem::temp_directory_path() / ("tarvelle-test-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// The game driven line by line through two pipes, as a tool would drive it.
class PipedGame {
 public:
  explicit PipedGame(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      std::vector<char*> argv{const_cast<char*>(TARVELLE_BINARY)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(TARVELLE_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~PipedGame() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Send(const std::string& lines) { ASSERT_EQ(::write(to_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size())); }
  // The next line of stdout, or empty when none comes within the time.
  std::string ReadLine(int timeoutMs = 30000) {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return "";
      char buf[4096];
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // SIGKILL now, as a phone's system ends an app; nothing of the game runs after it.
  void Kill() {
    if (pid_ <= 0 || waited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    waited_ = true;
  }
  // The next line that is a state (a JSON object), or null when none comes in time.
  nlohmann::json ReadState(int timeoutMs = 30000) {
    for (;;) {
      const std::string line = ReadLine(timeoutMs);
      if (line.empty()) return nullptr;
      if (line[0] == '{') return nlohmann::json::parse(line);
    }
  }
  int Wait() {
    ::close(to_);
    to_ = -1;
    int st = 0;
    ::waitpid(pid_, &st, 0);
    waited_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool waited_ = false;
  std::string buffer_;
};
