#pragma once
// Runs the real game binary headless on a script; for tests that check it from outside.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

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
