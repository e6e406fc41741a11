// A new player's first run, driven from outside the way a player follows the
// cursor: read the "tutorial" section, do what it names, repeat. Once straight
// through, once with a quit and a restart at the start of every lesson.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "headless_run.h"

namespace {

using nlohmann::json;

class Walker {
 public:
  explicit Walker(std::filesystem::path data) : data_(std::move(data)) {
    ::signal(SIGPIPE, SIG_IGN);  // a game that stopped shows as an empty answer, not a dead test
    Start();
  }

  // The next state after a script chunk.
  json Do(const std::string& lines, double seconds) {
    seconds_ += seconds;
    game_->Send(lines + "\nstate\n");
    for (;;) {
      const std::string line = game_->ReadLine();
      if (line.empty()) {
        ADD_FAILURE() << "no answer to: " << lines;
        return json();
      }
      if (line.rfind("script line", 0) == 0) ADD_FAILURE() << line;
      if (line[0] == '{') return json::parse(line);
    }
  }
  // Quits (everything saved) and starts the game again on the same data.
  json Restart() {
    game_->Send("quit\n");
    EXPECT_EQ(game_->Wait(), 0);
    ++restarts_;
    return Start();
  }
  json Start() {
    game_ = std::make_unique<PipedGame>(std::vector<std::string>{
        "--headless", "--seed", "1", "--offline", "--data-dir", data_.string(), "--script", "-"});
    return Do("wait 11\npress ButtonPlay\nwait 1", 12);
  }
  int Quit() {
    game_->Send("quit\n");
    return game_->Wait();
  }
  double seconds() const { return seconds_; }
  int restarts() const { return restarts_; }

 private:
  std::filesystem::path data_;
  std::unique_ptr<PipedGame> game_;
  double seconds_ = 0;
  int restarts_ = 0;
};

bool Touchable(const json& state, const std::string& name) {
  for (auto& t : state["touchables"])
    if (t["name"] == name) return true;
  return false;
}

// What a player does for what the tutorial waits on: a script chunk and its game time.
std::pair<std::string, double> Answer(const json& state) {
  // Offers open once the free run is over; this player turns them down.
  if (state["offers"]["open"].is_object() && Touchable(state, "offerCancel")) return {"press offerCancel\nwait 1", 1};
  const json& w = state["tutorial"]["waitsFor"];
  if (!w.is_object()) return {"wait 0.3", 0.3};
  if (w.contains("tap")) {
    const std::string t = w["tap"];
    if (t == "screen") return {"tap 540 960", 0};
    if (Touchable(state, t)) return {"press " + t, 0};
    return {"wait 0.3", 0.3};
  }
  if (w.contains("swipe")) return {"wait 0.2\nswipe " + w["swipe"].get<std::string>() + "\nwait 1", 1.2};
  if (w.contains("seconds")) {
    const double s = w["seconds"].get<double>() + 0.05;
    return {"wait " + std::to_string(s), s};
  }
  // A player presses what is named once it answers (the lever is off while the reels run).
  if (w.contains("press") && Touchable(state, w["press"])) return {"press " + w["press"].get<std::string>() + "\nwait 1", 1};
  if (w.contains("goal")) {
    const std::string g = w["goal"];
    const std::string layer = state["inputLayer"];
    if (g.rfind("build ", 0) == 0) {
      const std::string open = layer == "UI_Bilding" ? "" : "press " + g.substr(6) + "\nwait 1\n";
      return {open + "press buildGold\nwait 2", 3};
    }
    if (g.rfind("repair ", 0) == 0) {
      const std::string open = layer != "LayerGame" ? "" : "press " + g.substr(7) + "\nwait 1.5\n";
      return {open + "press repairGold\nwait 2", 3.5};
    }
    if (g == "slot machine") return {"swipe down\nwait 2", 2};
    if (g == "raid") {
      const json& r = state["raid"];
      if (r["window"]["open"] == true && Touchable(state, "raidOk")) return {"press raidOk\nwait 1", 1};
      if (r["gameState"] == "Attack")
        for (auto& h : r["houses"])
          if (h["armed"] == true && h["ruined"] == false && Touchable(state, h["key"]))
            return {"press " + h["key"].get<std::string>() + "\nwait 1", 1};
      // Back at home after a restart: the map, then the city.
      if (r["gameState"] == "Main" && Touchable(state, "attack")) return {"press attack\nwait 2", 2};
      if (Touchable(state, "city1")) return {"press city1\nwait 2", 2};
      return {"wait 1", 1};
    }
  }
  return {"wait 0.3", 0.3};
}

struct Walk {
  json last;
  std::map<int, int> goldAtStep;  // the booked gold when each step was first seen
  double seconds = 0;
  int restarts = 0;
};

Walk WalkToTheEnd(const std::filesystem::path& data, bool restartEveryLesson) {
  Walk out;
  Walker w(data);
  json state = w.Do("", 0);
  int seen = -1;
  for (int i = 0; i < 4000 && state.is_object(); ++i) {
    const int step = state["tutorial"]["step"];
    if (step != seen) {
      if (restartEveryLesson && seen >= 0 && step < 100) state = w.Restart();
      seen = step;
      out.goldAtStep.emplace(step, state["saves"]["SaveGame"]["valueGold"].get<int>());
    }
    if (step >= 100) break;
    auto [lines, seconds] = Answer(state);
    state = w.Do(lines, seconds);
  }
  out.last = state;
  out.seconds = w.seconds();
  out.restarts = w.restarts();
  EXPECT_EQ(w.Quit(), 0);
  return out;
}

void ExpectTheEndOfTheTutorial(const Walk& walk) {
  const json& s = walk.last;
  ASSERT_TRUE(s.is_object()) << "the game stopped answering";
  EXPECT_EQ(s["tutorial"]["step"], 100);
  EXPECT_LT(walk.seconds, 900) << "a bounded number of game seconds";
  std::map<std::string, json> houses;
  for (auto& h : s["island"]["houses"]) houses[h["key"]] = h;
  EXPECT_GE(houses["townHall"]["level"].get<int>(), 1);
  EXPECT_GE(houses["boat"]["level"].get<int>(), 1);
  for (auto& [key, h] : houses) EXPECT_FALSE(h["ruin"].get<bool>()) << key;
  EXPECT_TRUE(s["raid"]["attacks"].empty()) << "the staged attack is gone";
  EXPECT_EQ(s["saves"]["SaveMachineGold"]["rotationCount"], 0) << "the five gold spins were played";
  EXPECT_EQ(s["slots"]["spins"], 100) << "the shop lesson's gift on an empty machine";
  EXPECT_GE(s["saves"]["SaveGame"]["valueGold"].get<int>(), 0);
}

}  // namespace

TEST(TutorialWalk, AFreshInstallReachesTheEndByFollowingTheHints) {
  auto dir = FreshDir("tutorial-walk");
  const Walk walk = WalkToTheEnd(dir / "data", false);
  ExpectTheEndOfTheTutorial(walk);
  // The rigged spins pay 2, 3 and 600; the town hall costs the 5 won; the staged raid takes 100.
  EXPECT_EQ(walk.goldAtStep.at(2), 5);
  EXPECT_EQ(walk.goldAtStep.at(4), 0);
  EXPECT_EQ(walk.goldAtStep.at(7), 600);
  EXPECT_EQ(walk.goldAtStep.at(9), 500);
  EXPECT_EQ(walk.goldAtStep.at(11), 450) << "the repair costs half of the 100 taken";

  // The same walk with a quit at the start of every lesson: nothing lost, nothing twice.
  auto again = FreshDir("tutorial-walk-restarts");
  const Walk restarted = WalkToTheEnd(again / "data", true);
  ExpectTheEndOfTheTutorial(restarted);
  EXPECT_GE(restarted.restarts, 18) << "a restart at (nearly) every lesson";
  for (int step = 1; step <= 14; ++step)
    if (walk.goldAtStep.count(step) && restarted.goldAtStep.count(step))
      EXPECT_EQ(restarted.goldAtStep.at(step), walk.goldAtStep.at(step)) << "gold at step " << step;
}
