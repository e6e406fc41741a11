// The busiest screens of the real game, reached the way a headless script reaches
// them (the same commands, in this process): their frames without drawing, and
// one of their frames drawn at the window's size.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "bench/goals.h"
#include "engine/frontend.h"
#include "engine/log.h"
#include "engine/render/canvas.h"
#include "engine/view.h"
#include "islands/save_islands.h"
#include "slots/outcome_deck.h"
#include "tests/offer_saves.h"

namespace {

// A screen: the saves it starts from (tutorial done), the script that reaches its
// busiest moment, how many frames that moment lasts, and the scripts that bring a
// busy moment back for each later repetition (none: it lasts).
struct Screen {
  const char* name;
  uint32_t seed;
  std::function<void()> save;
  std::string script;
  int busyFrames;
  std::vector<std::string> again = {};
};

const std::string kToGame = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island

// The slot machine on auto-spin: reels turning while the last win's coins fly to the HUD.
const Screen kSlots{"slots", 5,
                    [] {
                      SaveGame game;
                      game.tooltipStep = 100;
                      RandomGenerator rng;
                      rng.state = 2024;
                      TopUpDeck(game.globalListSlots, rng);
                      HelperSaving::Save(game, "SaveGame");
                      SaveOffersKeptAway();
                    },
                    "wait 11\npress ButtonPlay\nwait 6\nswipe up\nwait 3\nhold 1008 1060 1.2\nwait 4.3\n", 120};

// A raid on the first city, the shot at the workshop in the air.
const Screen kRaid{"raid", 3,
                   [] {
                     SaveGame game;
                     game.tooltipStep = 100;
                     game.valueGold = 100000;
                     HelperSaving::Save(game, "SaveGame");
                     SaveOffersKeptAway();
                   },
                   kToGame + "press working\nwait 0.8\npress buildGold\nwait 2\n"
                             "press attack\nwait 3\npress city1\nwait 4\npress working\nwait 0.6\n",
                   60,
                   {"wait 2\npress barracks\nwait 0.6\n", "wait 2\npress town\nwait 0.6\n"}};

// The home island with every house built up to level 3, its people walking, in the rain.
const Screen kIsland{"island", 2,  // a seed that rains
                     [] {
                       SaveGame game;
                       game.tooltipStep = 100;
                       game.valueGold = 1000000;
                       game.popUpLike = true;
                       HelperSaving::Save(game, "SaveGame");
                       SaveIslands islands;
                       islands.CurIslands(0);
                       HelperSaving::Save(islands, "SaveIslands");
                       SaveOffersKeptAway();
                     },
                     [] {
                       std::string s = kToGame;
                       for (const char* key : {"working", "boat", "barracks", "fence", "town", "storage", "townHall"})
                         for (int i = 0; i < 3; ++i) s += std::string("press ") + key + "\nwait 1.5\npress buildGold\nwait 2.5\n";
                       return s + "wait 3\n";
                     }(),
                     300};

// The game started in a fresh data folder and driven to the screen's busy moment.
class GameAt {
 public:
  explicit GameAt(const Screen& screen) : screen_(screen) {
    engine::SetStderrLevel(spdlog::level::off);
    dir_ = std::filesystem::temp_directory_path() /
           ("tarvelle-bench-" + std::string(screen.name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    screen.save();
    cl_.headless = true;
    cl_.engine.headless = true;
    cl_.engine.offline = true;
    cl_.engine.seed = screen.seed;
    cl_.engine.dataDir = dir_;
    game_ = std::make_unique<engine::HeadlessGame>(cl_);
    Run(screen.script);
    // To look at the moment timed: TARVELLE_BENCH_SHOTS=FOLDER.
    if (const char* shots = std::getenv("TARVELLE_BENCH_SHOTS"); shots && *shots)
      game_->Do("screenshot " + (std::filesystem::path(shots) / (std::string(screen.name) + ".png")).string());
  }
  ~GameAt() {
    // Its saves go with the folder. (Saving on the way out, the second game of a
    // process meets what the first left in the game's statics.)
    game_->Abandon();
    game_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  engine::HeadlessGame& game() { return *game_; }
  const Screen& screen() const { return screen_; }

  // Before timed frames: the first time the game stands at the busy moment already;
  // later, the next of the screen's scripts brings one back. False when none is left.
  bool Busy() {
    if (timed_++ == 0 || screen_.again.empty()) return true;
    if (timed_ - 2 >= static_cast<int>(screen_.again.size())) return false;
    Run(screen_.again[static_cast<std::size_t>(timed_ - 2)]);
    return true;
  }

 private:
  void Run(const std::string& script) {
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
      if (game_->Do(line) != 0) throw std::runtime_error("bench script stopped at: " + line);
  }

  const Screen& screen_;
  std::filesystem::path dir_;
  engine::CommandLine cl_;
  std::unique_ptr<engine::HeadlessGame> game_;
  int timed_ = 0;
};

// The game is one per process (its singletons): each screen is reached once, by
// the first of its benchmarks, and kept for the rest of them, which are
// registered drawing first; a fresh game reaches it again when its busy moments
// run out (later repetitions).
GameAt*& Current() {
  static GameAt* current = nullptr;
  return current;
}

void StopCurrent() {
  delete Current();
  Current() = nullptr;
}

GameAt& At(const Screen& screen) {
  GameAt*& current = Current();
  if (!current || &current->screen() != &screen) {
    StopCurrent();
    current = new GameAt(screen);
    // Stopped before the engine's own statics go: registered once the game stands.
    static const bool registered [[maybe_unused]] = std::atexit(StopCurrent) == 0;
  }
  return *current;
}

// Frames of game logic through the busy moment, without drawing.
void FramesHeadless(benchmark::State& state, const Screen& screen) {
  GameAt* at = &At(screen);
  if (!at->Busy()) {
    // Out of busy moments (the raid is out of cores): the screen is reached again in a fresh game.
    StopCurrent();
    at = &At(screen);
    if (!at->Busy()) {
      state.SkipWithError("no busy moment left to time");
      return;
    }
  }
  for (auto _ : state) at->game().Frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The busy moment's frame drawn again and again on a window-sized canvas; whole:
// every item drawn every frame, as before the pixels of unchanged items were kept.
void FrameDrawn(benchmark::State& state, const Screen& screen, bool whole) {
  At(screen);
  engine::Canvas canvas;
  engine::SetFrameCache(!whole);
  for (auto _ : state) {
    canvas.Clear(engine::Hex(0x000000));
    engine::DrawFrame(canvas);
    benchmark::DoNotOptimize(canvas.Surface());
  }
  engine::SetFrameCache(true);
  if (whole) return;
  // The kept frame must be the whole one, byte for byte.
  engine::Canvas reference;
  engine::SetFrameCache(false);
  reference.Clear(engine::Hex(0x000000));
  engine::DrawFrame(reference);
  engine::SetFrameCache(true);
  SDL_Surface* a = canvas.Surface();
  SDL_Surface* b = reference.Surface();
  if (!a || !b || a->pitch != b->pitch || a->h != b->h ||
      std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * static_cast<std::size_t>(a->h)) != 0)
    state.SkipWithError("the kept frame differs from the frame drawn whole");
  if (const char* shots = std::getenv("TARVELLE_BENCH_SHOTS"); shots && *shots)
    canvas.SavePNG(std::filesystem::path(shots) / ("kept-" + std::string(screen.name) + ".png"));
}

void FrameDrawnKept(benchmark::State& state, const Screen& screen) { FrameDrawn(state, screen, false); }
void FrameDrawnWhole(benchmark::State& state, const Screen& screen) { FrameDrawn(state, screen, true); }

}  // namespace

#define BENCH_SCREEN(screen)                                                                              \
  BENCHMARK_CAPTURE(FrameDrawnWhole, screen, k##screen)->UseRealTime()->Unit(benchmark::kMicrosecond);      \
  BENCHMARK_CAPTURE(FrameDrawnKept, screen, k##screen)->UseRealTime()->Unit(benchmark::kMicrosecond);       \
  BENCHMARK_CAPTURE(FramesHeadless, screen, k##screen)                                                    \
      ->Iterations(k##screen.busyFrames)                                                                  \
      ->UseRealTime()                                                                                     \
      ->Unit(benchmark::kMicrosecond)

BENCH_SCREEN(Slots);
BENCH_SCREEN(Raid);
BENCH_SCREEN(Island);

BENCH_GOAL("frames/s headless: slots mid-spin", "FramesHeadless/Slots/iterations:120/real_time@fps", "", 5000, {},
           true);
BENCH_GOAL("frames/s headless: raid mid-shot", "FramesHeadless/Raid/iterations:60/real_time@fps", "", 5000, {}, true);
BENCH_GOAL("frames/s headless: island, rain", "FramesHeadless/Island/iterations:300/real_time@fps", "", 5000, {},
           true);
BENCH_GOAL("drawn: slots frame / canvas frame", "FrameDrawnKept/Slots/real_time", "BM_CanvasFrame", 0.5);
BENCH_GOAL("drawn: raid frame / canvas frame", "FrameDrawnKept/Raid/real_time", "BM_CanvasFrame", 0.5);
BENCH_GOAL("drawn: island frame / canvas frame", "FrameDrawnKept/Island/real_time", "BM_CanvasFrame", 0.5);
