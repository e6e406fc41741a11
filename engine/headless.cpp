#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

#include "engine/ads.h"
#include "engine/database.h"
#include "engine/file_commit.h"
#include "engine/frontend.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/view.h"
#include "build_paths.h"

namespace engine {

namespace {

bool ToDouble(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool ToFloat(const std::string& s, float& out) {
  double d;
  if (!ToDouble(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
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

bool InRange(double v, double hi) { return v >= 0 && v <= hi; }

// A script's own text as a message repeats it: the start of it, whole characters only.
std::string Shown(const std::string& text) {
  constexpr size_t kShown = 120;
  if (text.size() <= kShown) return text;
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "… (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

const char* Usage() {
  return "usage: tarvelle [--headless --script FILE|-] [--data-dir DIR] [--seed N] [--fps N] [--offline] [--scene NAME]\n"
         "                [--database postgresql://USER:PASSWORD@HOST:PORT/DB] [--player-name NAME]\n"
         "                [--player-picture FILE] [--developer] [--test-store] [--test-ads]\n"
         "       tarvelle --help | --version\n";
}

const char* Help() {
  return "usage: tarvelle [--headless --script FILE|-] [--data-dir DIR] [--seed N] [--fps N] [--offline] [--scene NAME]\n"
         "                [--database postgresql://USER:PASSWORD@HOST:PORT/DB] [--player-name NAME]\n"
         "                [--player-picture FILE] [--developer] [--test-store] [--test-ads]\n"
         "       tarvelle --help | --version\n"
         "\n"
         "Without --headless the game opens in a window.\n"
         "\n"
         "  --headless         run without a window, one fixed frame time after another, obeying the script\n"
         "  --script FILE      the script of a headless run; '-' reads it from standard input as it comes,\n"
         "                     each line checked when read\n"
         "  --data-dir DIR     where the save files and the log go (default $XDG_DATA_HOME/tarvelle,\n"
         "                     else ~/.local/share/tarvelle); it must be writable\n"
         "  --seed N           seed of the shared random generator, 1 to 4294967295\n"
         "  --fps N            frames per second of the fixed frame time, 1 to 1000 (default 60)\n"
         "  --offline          report the network as unreachable\n"
         "  --scene NAME       start from another scene of assets/scenes\n"
         "  --database URL     play on a shared PostgreSQL server (default: the embedded database\n"
         "                     in the data folder); the URL's credentials are never logged\n"
         "  --player-name NAME the name \"Log in\" signs in with (default: the account's full name)\n"
         "  --player-picture FILE  the picture it signs in with, JPEG or PNG (default: an avatar)\n"
         "  --developer        developer keys and the database's test operations\n"
         "  --test-store       a test store that sells for pretend money (default: no store)\n"
         "  --test-ads         stand-in rewarded videos: a panel counts down, then rewards (there are no\n"
         "                     real ads; without it no video is ever available)\n"
         "  --help, -h         this text\n"
         "  --version          the version\n"
         "\n"
         "Script commands, one a line ('#' starts a comment; X 0..1080, Y 0..1920, y up):\n"
         "  frames N                 run N frames (0 to 5000000)\n"
         "  wait SECONDS             run the frames of that many seconds (0 to 3600)\n"
         "  sleep SECONDS            the same at the wall clock's pace (0 to 3600), for other processes to act\n"
         "  tap X Y                  touch down one frame, up the next\n"
         "  hold X Y SECONDS         touch down, hold (0 to 3600 s), release\n"
         "  press NAME               tap the centre of the first touchable object of that name\n"
         "  swipe up|down|left|right a drag of 600 units from the centre\n"
         "  key NAME                 press a key for one frame\n"
         "  pause                    the game goes to the background (saves)\n"
         "  resume [SECONDS]         the clock moves on by that much (0 to 315360000, ten years), the game comes back\n"
         "  screenshot FILE.png      write the current frame as a PNG\n"
         "  store fail|cancel        with the test store: the next purchase fails, or the player cancels it\n"
         "  disk full|ok             every save write fails as on a full disk, or writes again\n"
         "  state                    print one JSON object on one line of stdout\n"
         "  ads fail|close|reward    what the next stand-in video does (with --test-ads)\n"
         "  quit                     pause (so everything is saved) and exit 0\n"
         "\n"
         "Exit status: 0 done, 1 the game could not start, 2 bad arguments or a bad script line,\n"
         "3 a press of an object that cannot be touched now.\n";
}

const char* Version() { return "tarvelle " TARVELLE_VERSION "\n"; }

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  bool scriptGiven = false;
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
    else if (a == "--version") cl.version = true;
    else if (a == "--data-dir") {
      if (auto v = value("--data-dir")) {
        // An empty name would silently mean the default folder.
        if (v->empty()) cl.error = "--data-dir takes a folder name, not an empty one";
        else cl.engine.dataDir = *v;
      }
    } else if (a == "--scene") {
      if (auto v = value("--scene")) cl.engine.rootScene = *v;
    } else if (a == "--database") {
      if (auto v = value("--database")) {
        cl.error = db::CheckUrl(*v);
        cl.engine.database = *v;
      }
    } else if (a == "--player-name") {
      if (auto v = value("--player-name")) cl.engine.playerName = *v;
    } else if (a == "--player-picture") {
      if (auto v = value("--player-picture")) cl.engine.playerPicture = *v;
    } else if (a == "--developer") {
      cl.engine.developer = true;
    } else if (a == "--test-store") {
      cl.engine.testStore = true;
    } else if (a == "--test-ads") {
      cl.engine.testAds = true;
    } else if (a == "--script") {
      if (auto v = value("--script")) {
        scriptGiven = true;
        if (v->empty()) cl.error = "--script takes a file name, or - for standard input";
        else cl.script = *v;
      }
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
  if (cl.error.empty() && cl.headless && !scriptGiven) cl.error = "--headless needs --script FILE";
  // A window obeys the player, never a script: running one silently would ignore it.
  if (cl.error.empty() && scriptGiven && !cl.headless) cl.error = "--script runs only with --headless";
  cl.engine.headless = cl.headless;
  cl.engine.fixedDelta = 1.0f / static_cast<float>(cl.fps);
  return cl;
}

bool ParseScriptLine(const std::string& text, int line, ScriptCommand& c, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "script line " + std::to_string(line) + ": " + why;
    return false;
  };
  std::string raw = text;
  if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
  std::istringstream words(raw);
  c = {};
  c.line = line;
  if (!(words >> c.verb)) return true;
  for (std::string w; words >> w;) c.args.push_back(w);
  const auto n = c.args.size();
  const std::string seconds = " (0 to " + std::to_string(static_cast<long long>(ScriptLimits::kMaxSeconds)) + ")";
  double d;
  float f;
  long long k;
  if (c.verb == "frames") {
    if (n != 1 || !ToInt(c.args[0], k) || k < 0 || k > ScriptLimits::kMaxFrames)
      return fail("frames takes a count of frames (0 to " + std::to_string(ScriptLimits::kMaxFrames) + ")");
  } else if (c.verb == "wait" || c.verb == "sleep") {
    if (n != 1 || !ToDouble(c.args[0], d) || !InRange(d, ScriptLimits::kMaxSeconds)) return fail(c.verb + " takes seconds" + seconds);
  } else if (c.verb == "tap") {
    if (n != 2 || !ToFloat(c.args[0], f) || !ToFloat(c.args[1], f)) return fail("tap takes X Y");
  } else if (c.verb == "hold") {
    if (n != 3 || !ToFloat(c.args[0], f) || !ToFloat(c.args[1], f) || !ToDouble(c.args[2], d) ||
        !InRange(d, ScriptLimits::kMaxSeconds))
      return fail("hold takes X Y SECONDS" + seconds);
  } else if (c.verb == "swipe") {
    if (n != 1 || (c.args[0] != "up" && c.args[0] != "down" && c.args[0] != "left" && c.args[0] != "right"))
      return fail("swipe takes up, down, left or right");
  } else if (c.verb == "key") {
    if (n != 1) return fail("key takes a key name");
  } else if (c.verb == "resume") {
    if (n > 1 || (n == 1 && (!ToDouble(c.args[0], d) || !InRange(d, ScriptLimits::kMaxAbsence))))
      return fail("resume takes optional absent seconds (0 to " +
                  std::to_string(static_cast<long long>(ScriptLimits::kMaxAbsence)) + ", ten years)");
  } else if (c.verb == "press") {
    if (n == 0) return fail("press takes the name of an object");
  } else if (c.verb == "screenshot") {
    if (n != 1) return fail("screenshot takes a file name");
  } else if (c.verb == "store") {
    if (n != 1 || (c.args[0] != "fail" && c.args[0] != "cancel")) return fail("store takes fail or cancel");
  } else if (c.verb == "disk") {
    if (n != 1 || (c.args[0] != "full" && c.args[0] != "ok")) return fail("disk takes full or ok");
  } else if (c.verb == "ads") {
    if (n != 1 || !ads::OutcomeFromWord(c.args[0])) return fail("ads takes fail, close or reward");
  } else if (c.verb == "pause" || c.verb == "state" || c.verb == "quit") {
    if (n != 0) return fail(c.verb + " takes no arguments");
  } else {
    return fail("unknown command '" + Shown(c.verb) + "'");
  }
  return true;
}

std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ScriptCommand c;
    if (!ParseScriptLine(raw, ++line, c, error)) return std::nullopt;
    if (!c.verb.empty()) out.push_back(std::move(c));
  }
  return out;
}

bool PrepareDataDir(std::filesystem::path& dir, std::string& error) {
  if (dir.empty()) dir = DefaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    error = "the data folder " + dir.string() + " cannot be made (" + (ec ? ec.message() : "not a folder") +
            "): there would be nowhere to save progress";
    return false;
  }
  // Only a real write shows a read-only disk, a full one or missing rights alike.
  const auto probe = dir / ".tarvelle-write-check";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0;
  int err = ok ? 0 : errno;
  if (ok) {
    if (::write(fd, "ok\n", 3) != 3) err = errno, ok = false;
    if (::close(fd) != 0 && ok) err = errno, ok = false;
    ::unlink(probe.c_str());
  }
  if (!ok) {
    error = "the data folder " + dir.string() + " cannot be written (" + std::strerror(err) +
            "): progress could not be saved";
    return false;
  }
  return true;
}

namespace {

class HeadlessRun {
 public:
  explicit HeadlessRun(const CommandLine& cl) : cl_(cl) {}

  // The whole script was checked before the game starts.
  int Run(const std::vector<ScriptCommand>& script) {
    int status = 0;
    try {
      game_.emplace(cl_);
      for (auto& c : script) {
        if (c.verb == "quit") break;
        if ((status = game_->Do(c)) != 0) break;
      }
    } catch (const std::exception& e) {
      Fail(e);
    }
    return Stop(status);
  }

  // Commands as they arrive, each checked when read; the game waits between them.
  int Run(std::istream& in) {
    int status = 0;
    try {
      game_.emplace(cl_);
      std::string raw;
      for (int line = 1; std::getline(in, raw); ++line) {
        ScriptCommand c;
        std::string error;
        if (!ParseScriptLine(raw, line, c, error)) {
          std::cerr << error << std::endl;
          status = 2;
          break;
        }
        if (c.verb.empty()) continue;
        if (c.verb == "quit") break;
        if ((status = game_->Do(c)) != 0) break;
      }
    } catch (const std::exception& e) {
      Fail(e);
    }
    return Stop(status);
  }

 private:
  int Stop(int status) {
    if (game_) game_->Stop();
    return status;
  }

  // A damaged scene or asset ends the run, but the engine still goes down in order.
  [[noreturn]] void Fail(const std::exception& e) {
    Log().error("{}", e.what());
    if (game_) game_->Stop();
    else Engine::Get().Exit();
    throw;
  }

  const CommandLine& cl_;
  std::optional<HeadlessGame> game_;
};

}  // namespace

HeadlessGame::HeadlessGame(const CommandLine& cl) : dt_(cl.engine.fixedDelta) {
  StartGame(cl.engine);
  running_ = true;
}

HeadlessGame::~HeadlessGame() {
  try {
    Stop();
  } catch (const std::exception& e) {
    Log().error("{}", e.what());
  }
}

void HeadlessGame::Stop() {
  if (!running_) return;
  running_ = false;
  Engine::Get().Exit();  // everything is saved on the way out
}

void HeadlessGame::Abandon() {
  if (!running_) return;
  running_ = false;
  Engine::Get().Shutdown();
}

void HeadlessGame::Frame(std::vector<Touch> touches, std::vector<std::string> keys) {
  if (Engine::Get().Paused()) {
    // The game sleeps: only the wall clock moves on.
    Clock::Advance(dt_);
    return;
  }
  Input::BeginFrame(std::move(touches), std::move(keys));
  Engine::Get().Frame(dt_);
}

void HeadlessGame::Frames(long long n) {
  for (long long i = 0; i < n; ++i) Frame();
}

long long HeadlessGame::FramesFor(double seconds) const { return std::llround(seconds / dt_); }

void HeadlessGame::Tap(Vec2 p) {
  Frame({{TouchPhase::Began, p}});
  Frame({{TouchPhase::Ended, p}});
}

int HeadlessGame::Do(const std::string& line) {
  ScriptCommand c;
  std::string error;
  if (!ParseScriptLine(line, 0, c, error)) {
    std::cerr << error << std::endl;
    return 2;
  }
  return c.verb.empty() || c.verb == "quit" ? 0 : Do(c);
}

int HeadlessGame::Do(const ScriptCommand& c) {
  auto f = [&](size_t i) { return std::stof(c.args[i]); };
  auto d = [&](size_t i) { return std::stod(c.args[i]); };
  if (c.verb == "frames") {
    Frames(std::stoll(c.args[0]));
  } else if (c.verb == "wait") {
    Frames(FramesFor(d(0)));
  } else if (c.verb == "sleep") {
    // Frames at the wall clock's pace: time for other processes (a shared database) to act.
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0, n = FramesFor(d(0)); i < n; ++i) {
      Frame();
      std::this_thread::sleep_until(start + std::chrono::duration<double>(dt_ * static_cast<double>(i + 1)));
    }
  } else if (c.verb == "tap") {
    Tap({f(0), f(1)});
  } else if (c.verb == "hold") {
    Vec2 p{f(0), f(1)};
    Frame({{TouchPhase::Began, p}});
    for (long long i = 0, n = FramesFor(d(2)); i < n; ++i) Frame({{TouchPhase::Stationary, p}});
    Frame({{TouchPhase::Ended, p}});
  } else if (c.verb == "swipe") {
    Vec2 from{540, 960}, dir{};
    const std::string& way = c.args[0];
    if (way == "up") dir = {0, 1};
    else if (way == "down") dir = {0, -1};
    else if (way == "left") dir = {-1, 0};
    else dir = {1, 0};
    constexpr int kSteps = 6;
    constexpr float kLength = 600;
    Frame({{TouchPhase::Began, from}});
    for (int i = 1; i <= kSteps; ++i) Frame({{TouchPhase::Moved, from + dir * (kLength * i / kSteps)}});
    Frame({{TouchPhase::Ended, from + dir * kLength}});
  } else if (c.verb == "press") {
    // The same tap a finger would make, on the object's centre.
    std::string name = c.args[0];
    for (size_t i = 1; i < c.args.size(); ++i) name += " " + c.args[i];
    const Touchables::View now = Touchables::Now();
    auto it = std::find_if(now.items.begin(), now.items.end(), [&](const auto& t) { return t.name == name; });
    if (it == now.items.end()) {
      std::string known;
      for (const auto& t : now.items) known += (known.empty() ? "" : ", ") + t.name;
      std::cerr << "script line " << c.line << ": no touchable object '" << Shown(name) << "' on the input layer '"
                << now.layer << "' (touchable now: " << (known.empty() ? "none" : known) << ")" << std::endl;
      return 3;
    }
    Tap(it->position);
  } else if (c.verb == "key") {
    Frame({}, {c.args[0]});
  } else if (c.verb == "pause") {
    Engine::Get().SetPaused(true);
  } else if (c.verb == "resume") {
    if (!c.args.empty()) Clock::Advance(d(0));
    Engine::Get().SetPaused(false);
  } else if (c.verb == "screenshot") {
    if (!canvas_) canvas_ = std::make_unique<Canvas>();
    canvas_->Clear(Hex(0x000000));
    DrawFrame(*canvas_);
    // The canvas logs why; the script's reader hears of it too.
    if (!canvas_->SavePNG(c.args[0]))
      std::cerr << "script line " << c.line << ": screenshot not written to " << Shown(c.args[0]) << std::endl;
  } else if (c.verb == "store") {
    const auto reason =
        c.args[0] == "cancel" ? store::FailureReason::UserCancelled : store::FailureReason::PaymentDeclined;
    if (!store::Store::Get().FailNextPayment(reason)) {
      std::cerr << "script line " << c.line << ": store " << c.args[0] << " needs the test store (--test-store); the store is '"
                << store::Store::Get().BackendName() << "'" << std::endl;
      return 2;
    }
  } else if (c.verb == "ads") {
    ads::TestVideo* video = ads::CurrentTestVideo();
    if (!video) {
      std::cerr << "script line " << c.line << ": ads " << c.args[0]
                << " needs the stand-in videos (--test-ads); the videos are '" << ads::Sdk::Get().backend().Name()
                << "'" << std::endl;
      return 2;
    }
    video->SetNext(*ads::OutcomeFromWord(c.args[0]));
  } else if (c.verb == "disk") {
    files::SetWriteFault(c.args[0] == "full" ? ENOSPC : 0);
  } else if (c.verb == "state") {
    // Flushed at once: a tool reading the pipe decides its next line from it.
    std::cout << StateDump::Build().dump() << std::endl;
  }
  return 0;
}

int RunHeadless(const CommandLine& cl) {
  HeadlessRun run(cl);
  if (cl.script == "-") return run.Run(std::cin);
  std::error_code ec;
  if (std::filesystem::is_directory(cl.script, ec)) {
    std::cerr << "tarvelle: the script " << cl.script.string() << " is a folder, not a file\n";
    return 2;
  }
  std::ifstream in(cl.script);
  if (!in) {
    std::cerr << "tarvelle: cannot read the script " << cl.script.string() << "\n";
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
  return run.Run(*script);
}

}  // namespace engine
