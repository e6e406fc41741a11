// A long headless session of the real game: taps, swipes, spins, the shop, a
// raid, pauses and resumes, over and over. The script is fed line by line
// through standard input, the same way `tarvelle --headless --script -` reads
// it; each line is written only when the game asks for it, so the resident
// size can be read between commands. Anything that grows with play (a leak, a
// cache without a bound, a log kept in memory) shows as the end's size over the
// size after the first minute.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "bench/goals.h"
#include "engine/engine.h"
#include "engine/frontend.h"
#include "engine/log.h"
#include "islands/save_islands.h"
#include "slots/outcome_deck.h"
#include "slots/slot_records.h"
#include "tests/offer_saves.h"

namespace {

constexpr uint64_t kSoakFrames = 100'000;
constexpr uint64_t kFirstMinute = 60 * 60;  // frames at the default 60 a second

double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Bytes the allocator hands out now: growth here is the game's, not the allocator's keeping.
double HeapInUse() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// A save whose tutorial is done, with gold and spins to last the whole session
// and no store offer opening over the screens it visits.
void PrepareSave(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 100'000'000;
  game.popUpLike = true;
  RandomGenerator rng;
  rng.state = 2024;
  TopUpDeck(game.globalListSlots, rng);
  HelperSaving::Save(game, "SaveGame");
  SaveSlotMachine machine;
  machine.RotationCount(1'000'000);
  HelperSaving::Save(machine, "SaveSlotMachine");
  SaveIslands islands;
  HelperSaving::Save(islands, "SaveIslands");
  SaveOffersKeptAway();
}

// Into the game, the workshop built (city level 1 opens the first enemy city).
const std::vector<std::string> kOpening = {
    "wait 11", "press ButtonPlay", "wait 8", "press working", "wait 0.8", "press buildGold", "wait 2",
};

// One round of play, up to 70 s of game time and a minute away; the session
// plays some forty. The first size is read at the end of the first round that
// ends after the first minute (at about 90 s), so it holds every screen the
// session visits. A step whose first press names nothing touchable now (the
// attack button while the raid cooldown runs, a report that did not come) is
// left out this round, as a player would.
struct Step {
  const char* name;
  std::vector<std::string> lines;
};
const std::vector<Step> kRound = {
    {"report", {"press reportOk", "wait 2"}},
    {"hero", {"press hero", "wait 2", "tap 540 300", "wait 0.5"}},
    {"spins", {"swipe up", "wait 3", "press lever", "wait 6", "press bet", "wait 0.5", "press lever", "wait 6"}},
    {"gold", {"press buttonGoldMachine", "wait 3", "press leverGold", "wait 5", "swipe left", "wait 3"}},
    {"home", {"swipe down", "wait 3"}},
    {"characters", {"press characters", "wait 2", "press petRight", "wait 0.5", "press back", "wait 4"}},
    {"shop", {"press shop", "wait 2", "press shopClose", "wait 1"}},
    {"raid", {"press attack", "wait 3", "press city1", "wait 4", "press working", "wait 3", "press barracks",
              "wait 3", "press town", "wait 7", "press raidOk", "wait 6"}},
    {"pause", {"pause", "resume 60", "wait 2"}},
};

bool Touchable(const std::string& name) {
  for (const auto& t : engine::Touchables::Now().items)
    if (t.name == name) return true;
  return false;
}

// The script as standard input: the next line is made when the game reads it,
// that is once the last command has run.
class SoakScript : public std::streambuf {
 public:
  explicit SoakScript(uint64_t startFrame) : played(kRound.size()), start_(startFrame) {}

  double rssFirstMinute = 0, rssEnd = 0, heapFirstMinute = 0, heapEnd = 0;
  uint64_t rounds = 0;
  // How often each step of the round was played.
  std::vector<uint64_t> played;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (finished_) return traits_type::eof();
    if (opening_ < kOpening.size()) {
      line_ = kOpening[opening_++] + "\n";
    } else {
      // Both sizes are read between rounds, on the island after a pause, so like meets like.
      if (step_ == 0 && line_in_step_ == 0) {
        const uint64_t frames = engine::Time::frameCount - start_;
        if (rssFirstMinute == 0 && frames >= kFirstMinute) {
          rssFirstMinute = ResidentBytes();
          heapFirstMinute = HeapInUse();
        }
        if (frames >= kSoakFrames) {
          rssEnd = ResidentBytes();
          heapEnd = HeapInUse();
          finished_ = true;
        }
      }
      line_ = finished_ ? "quit\n" : NextOfRound() + "\n";
    }
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string NextOfRound() {
    while (line_in_step_ == 0) {
      const Step& s = kRound[step_];
      const std::string& first = s.lines.front();
      if (first.rfind("press ", 0) != 0 || Touchable(first.substr(6))) break;
      Advance();
    }
    const Step& s = kRound[step_];
    std::string line = s.lines[line_in_step_];
    if (++line_in_step_ == s.lines.size()) {
      ++played[step_];
      Advance();
    }
    return line;
  }
  void Advance() {
    line_in_step_ = 0;
    if (++step_ == kRound.size()) {
      step_ = 0;
      ++rounds;
    }
  }

  uint64_t start_;
  size_t opening_ = 0, step_ = 0, line_in_step_ = 0;
  bool finished_ = false;
  std::string line_;
};

void BM_HeadlessSoak(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelle_bench_soak_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  engine::SetStderrLevel(spdlog::level::off);
  for (auto _ : state) {
    state.PauseTiming();
    PrepareSave(dir / "data");
    const std::string dataDir = (dir / "data").string();
    const char* argv[] = {"tarvelle", "--headless", "--script", "-", "--data-dir", dataDir.c_str(),
                          "--seed", "5", "--offline"};
    engine::CommandLine cl = engine::ParseCommandLine(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    SoakScript script(engine::Time::frameCount);
    std::streambuf* stdinBuf = std::cin.rdbuf(&script);
    state.ResumeTiming();
    const int status = engine::RunHeadless(cl);
    state.PauseTiming();
    std::cin.rdbuf(stdinBuf);
    std::cin.clear();
    if (status != 0 || script.rssEnd == 0) {
      state.SkipWithError(("the soak stopped early, exit status " + std::to_string(status) + " after " +
                           std::to_string(script.rounds) + " rounds").c_str());
      break;
    }
    state.counters["rss_after_first_minute"] = script.rssFirstMinute;
    state.counters["rss_end"] = script.rssEnd;
    state.counters["heap_after_first_minute"] = script.heapFirstMinute;
    state.counters["heap_end"] = script.heapEnd;
    state.counters["rounds"] = static_cast<double>(script.rounds);
    for (size_t i = 0; i < kRound.size(); ++i) state.counters[kRound[i].name] = static_cast<double>(script.played[i]);
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessSoak)->Iterations(1)->Unit(benchmark::kSecond);

BENCH_GOAL("memory: soak end / first minute", "BM_HeadlessSoak/iterations:1@rss_end",
           "BM_HeadlessSoak/iterations:1@rss_after_first_minute", 1.10);

}  // namespace
