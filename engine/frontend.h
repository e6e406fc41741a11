#pragma once
// What both front ends share: command-line options and the per-frame input
// that scripted or real touches produce.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/canvas.h"

namespace engine {

struct CommandLine {
  EngineOptions engine;
  bool headless = false;
  int fps = 60;
  std::filesystem::path script;  // "-": standard input
  std::string error;  // set when the arguments are wrong
  bool help = false;
  bool version = false;
};
CommandLine ParseCommandLine(int argc, char** argv);
// One line of usage, for errors; Help() is the whole text of --help.
const char* Usage();
const char* Help();
const char* Version();

// The ranges script values are checked against. A wait is bounded in seconds so that
// at the highest frame rate it stays within the frame bound.
struct ScriptLimits {
  static constexpr long long kMaxFrames = 5'000'000;
  static constexpr double kMaxSeconds = 3600;                 // wait, hold
  static constexpr double kMaxAbsence = 10 * 365 * 86400.0;  // resume: ten years
};

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
};
// Checks one line of a script: false with error set for a bad line; true with an empty
// verb for a blank or comment line.
bool ParseScriptLine(const std::string& raw, int line, ScriptCommand& out, std::string& error);
// Parses and checks the whole script; on a bad line fills error and returns nothing.
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error);

// The data folder (the default one when none was given) is made and must take a file;
// false with the reason otherwise.
bool PrepareDataDir(std::filesystem::path& dir, std::string& error);

// Runs the game without a window, obeying the script; returns the exit status.
int RunHeadless(const CommandLine& cl);

// A headless game in this process, obeying script commands one at a time: what a
// script run does, for callers that look at the game between lines (the bench).
class HeadlessGame {
 public:
  // Starts the game.
  explicit HeadlessGame(const CommandLine& cl);
  // Stops it as quit does, if Stop was not called.
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // One script command; the exit status that ends a script, 0 to go on.
  int Do(const ScriptCommand& c);
  // One script line, checked first (2 for a bad one); quit is left to Stop.
  int Do(const std::string& line);
  // One frame, or a sleeping frame while paused.
  void Frame(std::vector<Touch> touches = {}, std::vector<std::string> keys = {});
  void Frames(long long n);
  // Pauses (so everything is saved) and unloads the game.
  void Stop();
  // Unloads the game without the pause's saving: for a caller whose saves are thrown
  // away (the bench, which starts several games in one process).
  void Abandon();

 private:
  long long FramesFor(double seconds) const;
  void Tap(Vec2 p);

  float dt_;
  bool running_ = false;
  std::unique_ptr<Canvas> canvas_;
};

// Starts the engine and everything the game registers at start.
void StartGame(const EngineOptions& options);

}  // namespace engine
