#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/frontend.h"
#include "engine/log.h"
#include "engine/view.h"

namespace engine {

namespace {

bool ToFloat(const std::string& s, float& out) {
  try {
    size_t used = 0;
    out = std::stof(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool ToInt(const std::string& s, long long& out) {
  try {
    size_t used = 0;
    out = std::stoll(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

const char* Usage() {
  return "usage: tarvelle [--headless --script FILE] [--data-dir DIR] [--seed N] [--fps N] [--offline] [--scene NAME]\n";
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        cl.error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (a == "--headless") cl.headless = true;
    else if (a == "--offline") cl.engine.offline = true;
    else if (a == "--help" || a == "-h") cl.help = true;
    else if (a == "--data-dir") {
      if (auto v = value("--data-dir")) cl.engine.dataDir = *v;
    } else if (a == "--scene") {
      if (auto v = value("--scene")) cl.engine.rootScene = *v;
    } else if (a == "--script") {
      if (auto v = value("--script")) cl.script = *v;
    } else if (a == "--seed") {
      if (auto v = value("--seed")) {
        long long n;
        // 0 would freeze the generator at 0 for good.
        if (!ToInt(*v, n) || n < 1 || n > 0xFFFFFFFFLL) cl.error = "--seed takes an integer from 1 to 4294967295";
        else cl.engine.seed = static_cast<uint32_t>(n);
      }
    } else if (a == "--fps") {
      if (auto v = value("--fps")) {
        long long n;
        if (!ToInt(*v, n) || n < 1 || n > 1000) cl.error = "--fps takes an integer from 1 to 1000";
        else cl.fps = static_cast<int>(n);
      }
    } else {
      cl.error = "unknown option " + a;
    }
    if (!cl.error.empty()) break;
  }
  if (cl.error.empty() && cl.headless && cl.script.empty()) cl.error = "--headless needs --script FILE";
  cl.engine.headless = cl.headless;
  cl.engine.fixedDelta = 1.0f / static_cast<float>(cl.fps);
  return cl;
}

std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fail = [&](const std::string& why) {
    error = "script line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++line;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    ScriptCommand c;
    c.line = line;
    if (!(words >> c.verb)) continue;
    for (std::string w; words >> w;) c.args.push_back(w);
    const auto n = c.args.size();
    float f;
    long long k;
    if (c.verb == "frames") {
      if (n != 1 || !ToInt(c.args[0], k) || k < 0) return fail("frames takes a count of frames");
    } else if (c.verb == "wait") {
      if (n != 1 || !ToFloat(c.args[0], f) || f < 0) return fail("wait takes seconds");
    } else if (c.verb == "tap") {
      if (n != 2 || !ToFloat(c.args[0], f) || !ToFloat(c.args[1], f)) return fail("tap takes X Y");
    } else if (c.verb == "hold") {
      if (n != 3 || !ToFloat(c.args[0], f) || !ToFloat(c.args[1], f) || !ToFloat(c.args[2], f) || f < 0)
        return fail("hold takes X Y SECONDS");
    } else if (c.verb == "swipe") {
      if (n != 1 || (c.args[0] != "up" && c.args[0] != "down" && c.args[0] != "left" && c.args[0] != "right"))
        return fail("swipe takes up, down, left or right");
    } else if (c.verb == "key") {
      if (n != 1) return fail("key takes a key name");
    } else if (c.verb == "resume") {
      if (n > 1 || (n == 1 && (!ToFloat(c.args[0], f) || f < 0))) return fail("resume takes optional absent seconds");
    } else if (c.verb == "screenshot") {
      if (n != 1) return fail("screenshot takes a file name");
    } else if (c.verb == "pause" || c.verb == "state" || c.verb == "quit") {
      if (n != 0) return fail(c.verb + " takes no arguments");
    } else {
      return fail("unknown command '" + c.verb + "'");
    }
    out.push_back(std::move(c));
  }
  return out;
}

namespace {

class HeadlessRun {
 public:
  explicit HeadlessRun(const CommandLine& cl) : cl_(cl), dt_(cl.engine.fixedDelta) {}

  int Run(const std::vector<ScriptCommand>& script) {
    try {
      StartGame(cl_.engine);
      for (auto& c : script) {
        if (c.verb == "quit") break;
        Do(c);
      }
    } catch (const std::exception& e) {
      // A damaged scene or asset ends the run, but the engine still goes down in order.
      Log().error("{}", e.what());
      Engine::Get().Exit();
      throw;
    }
    Engine::Get().Exit();  // everything is saved on the way out
    return 0;
  }

 private:
  void Frame(std::vector<Touch> touches = {}, std::vector<std::string> keys = {}) {
    if (Engine::Get().Paused()) {
      // The game sleeps: only the wall clock moves on.
      Clock::Advance(dt_);
      return;
    }
    Input::BeginFrame(std::move(touches), std::move(keys));
    Engine::Get().Frame(dt_);
  }
  void Frames(long long n) {
    for (long long i = 0; i < n; ++i) Frame();
  }
  long long FramesFor(float seconds) const { return std::llround(seconds / dt_); }

  void Do(const ScriptCommand& c) {
    auto f = [&](size_t i) { return std::stof(c.args[i]); };
    if (c.verb == "frames") {
      Frames(std::stoll(c.args[0]));
    } else if (c.verb == "wait") {
      Frames(FramesFor(f(0)));
    } else if (c.verb == "tap") {
      Vec2 p{f(0), f(1)};
      Frame({{TouchPhase::Began, p}});
      Frame({{TouchPhase::Ended, p}});
    } else if (c.verb == "hold") {
      Vec2 p{f(0), f(1)};
      Frame({{TouchPhase::Began, p}});
      for (long long i = 0, n = FramesFor(f(2)); i < n; ++i) Frame({{TouchPhase::Stationary, p}});
      Frame({{TouchPhase::Ended, p}});
    } else if (c.verb == "swipe") {
      Vec2 from{540, 960}, d{};
      const std::string& dir = c.args[0];
      if (dir == "up") d = {0, 1};
      else if (dir == "down") d = {0, -1};
      else if (dir == "left") d = {-1, 0};
      else d = {1, 0};
      constexpr int kSteps = 6;
      constexpr float kLength = 600;
      Frame({{TouchPhase::Began, from}});
      for (int i = 1; i <= kSteps; ++i) Frame({{TouchPhase::Moved, from + d * (kLength * i / kSteps)}});
      Frame({{TouchPhase::Ended, from + d * kLength}});
    } else if (c.verb == "key") {
      Frame({}, {c.args[0]});
    } else if (c.verb == "pause") {
      Engine::Get().SetPaused(true);
    } else if (c.verb == "resume") {
      if (!c.args.empty()) Clock::Advance(f(0));
      Engine::Get().SetPaused(false);
    } else if (c.verb == "screenshot") {
      if (!canvas_) canvas_ = std::make_unique<Canvas>();
      canvas_->Clear(Hex(0x000000));
      DrawFrame(*canvas_);
      if (!canvas_->SavePNG(c.args[0])) Log().error("screenshot not written: {}", c.args[0]);
    } else if (c.verb == "state") {
      std::cout << StateDump::Build().dump() << std::endl;
    }
  }

  const CommandLine& cl_;
  float dt_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace

int RunHeadless(const CommandLine& cl) {
  std::ifstream in(cl.script);
  if (!in) {
    std::cerr << "cannot read script " << cl.script << "\n";
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string error;
  auto script = ParseScript(buf.str(), error);
  if (!script) {
    std::cerr << error << "\n";
    return 2;
  }
  HeadlessRun run(cl);
  return run.Run(*script);
}

}  // namespace engine
