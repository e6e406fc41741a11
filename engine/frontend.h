#pragma once
// What both front ends share: command-line options and the per-frame input
// that scripted or real touches produce.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {

struct CommandLine {
  EngineOptions engine;
  bool headless = false;
  int fps = 60;
  std::filesystem::path script;
  std::string error;  // set when the arguments are wrong
  bool help = false;
};
CommandLine ParseCommandLine(int argc, char** argv);
const char* Usage();

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
};
// Parses and checks the whole script; on a bad line fills error and returns nothing.
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error);

// Runs the game without a window, obeying the script; returns the exit status.
int RunHeadless(const CommandLine& cl);

// Starts the engine and everything the game registers at start.
void StartGame(const EngineOptions& options);

}  // namespace engine
