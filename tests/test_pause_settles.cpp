// A pause (or a quit) while something is in flight: a spin of either machine,
// a won symbol in the air, the coin fountain, a raid shot. The real binary is
// driven line by line until the phase is reached, paused there, and the
// records it wrote are compared with those of the same moves played out; then
// it resumes and plays on, and the records must not move again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "raids/save_shield.h"
#include "slots/outcome_deck.h"
#include "tests/slot_outcomes.h"

namespace {

using nlohmann::json;
using Enums::TypeCell;
using Enums::TypeSlot;

const std::string kToSlots = "wait 11\npress ButtonPlay\nwait 6\nswipe up\nwait 3\n";
const std::string kToGold = kToSlots + "press buttonGoldMachine\nwait 3\n";
const std::string kFrame = "wait 0.0167\n";

const SlotsSet kBigTriple = Outcome(TypeCell::triple, TypeSlot::slotGoldBig,
                                    {TypeSlot::slotGoldBig, TypeSlot::slotGoldBig, TypeSlot::slotGoldBig});
const SlotsSet kEnergyTriple = Outcome(TypeCell::triple, TypeSlot::slotEnergy,
                                       {TypeSlot::slotEnergy, TypeSlot::slotEnergy, TypeSlot::slotEnergy});
const SlotsSet kGreenTriple = Outcome(TypeCell::triple, TypeSlot::slotGreen,
                                      {TypeSlot::slotGreen, TypeSlot::slotGreen, TypeSlot::slotGreen});
const SlotsSet kRookTriple = Outcome(TypeCell::triple, TypeSlot::slotRook,
                                     {TypeSlot::slotRook, TypeSlot::slotRook, TypeSlot::slotRook});

// A finished tutorial and a deck that starts with the given outcomes.
void PrepareSave(const std::filesystem::path& dir, const std::vector<SlotsSet>& heads, int32_t gold = 0) {
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = gold;
  RandomGenerator rng;
  rng.state = 2024;
  TopUpDeck(game.globalListSlots, rng);
  game.globalListSlots.insert(game.globalListSlots.begin(), heads.begin(), heads.end());
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
}

// What the records on disk hold that a spin or a shot can change. Timers run
// on with every frame, so only whether a refill is queued is compared.
struct Records {
  int32_t gold = 0, spins = 0, goldSpins = 0, chips = 0, goldChips = 0, shields = 0, crystals = 0;
  size_t deck = 0;
  SlotsSet head;
  size_t refills = 0, goldRefills = 0;
  bool attackCooldown = false;

  bool operator==(const Records&) const = default;
};

void PrintTo(const Records& r, std::ostream* os) {
  *os << "{gold " << r.gold << ", spins " << r.spins << ", gold spins " << r.goldSpins << ", chips " << r.chips << "/"
      << r.goldChips << ", shields " << r.shields << ", crystals " << r.crystals << ", deck " << r.deck << " head "
      << static_cast<int>(r.head.typeCell) << "/" << static_cast<int>(r.head.typeSlot) << ", refills " << r.refills
      << "/" << r.goldRefills << ", attack cooldown " << r.attackCooldown << "}";
}

Records ReadRecords(const std::filesystem::path& dir) {
  HelperSaving::SetDataDir(dir);
  Records r;
  SaveGame game;
  EXPECT_TRUE(HelperSaving::Load(game, "SaveGame"));
  r.gold = game.valueGold;
  r.deck = game.globalListSlots.size();
  if (!game.globalListSlots.empty()) r.head = game.globalListSlots.front();
  SaveSlotMachine machine;
  EXPECT_TRUE(HelperSaving::Load(machine, "SaveSlotMachine"));
  r.spins = machine.RotationCount();
  SaveMachineGold goldMachine;
  EXPECT_TRUE(HelperSaving::Load(goldMachine, "SaveMachineGold"));
  r.goldSpins = goldMachine.rotationCount;
  SaveSlotMachineAdd1 chips;
  EXPECT_TRUE(HelperSaving::Load(chips, "SaveSlotMachineAdd1"));
  r.chips = chips.numSlotMachineX2;
  r.goldChips = chips.numGoldSlotMachineX6;
  SaveShield shield;
  EXPECT_TRUE(HelperSaving::Load(shield, "SaveShield"));
  r.shields = shield.ShieldRook();
  SaveNewC crystals;
  EXPECT_TRUE(HelperSaving::Load(crystals, "SaveNewC"));
  r.crystals = crystals.crystal;
  SaveTimings timings;
  EXPECT_TRUE(HelperSaving::Load(timings, "SaveTimings"));
  auto count = [&timings](IDcooldowns id) {
    auto it = timings.cooldowns.find(id);
    return it == timings.cooldowns.end() ? size_t{0} : it->second.size();
  };
  r.refills = count(IDcooldowns::mashine);
  r.goldRefills = count(IDcooldowns::goldMashine);
  r.attackCooldown = count(IDcooldowns::attack) > 0;
  return r;
}

// The game on a pipe: lines in, states out.
class Driven {
 public:
  explicit Driven(const std::filesystem::path& dir, const std::string& seed = "5")
      : game_({"--headless", "--data-dir", dir.string(), "--script", "-", "--seed", seed, "--offline"}) {}

  json State(const std::string& lines = "") {
    game_.Send(lines + "state\n");
    const std::string line = game_.ReadLine();
    return line.empty() ? json() : json::parse(line);
  }
  // One frame at a time until the state matches; null when it never does.
  json FrameUntil(const std::function<bool(const json&)>& reached, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      json s = State(kFrame);
      if (s.is_null() || reached(s)) return s;
    }
    return json();
  }
  int Quit() {
    game_.Send("quit\n");
    return game_.Wait();
  }

 private:
  PipedGame game_;
};

const json& Machine(const json& s) { return s["slots"]["machine"]; }

// ---- the slot machines ----------------------------------------------------------

struct SpinCase {
  const char* name;
  bool goldMachine;
  SlotsSet head;
  // The phase the pause comes in, read from the state.
  std::function<bool(const json&)> phase;
};

bool ReelsTurning(const json& s) { return Machine(s)["spinOpen"] == true && Machine(s)["reelsMoving"] == true; }
// The reels rest but the win step has not paid yet: only a highlighted triple
// (its 0.1 s fade in) leaves frames for this.
bool StoppedUnpaid(const json& s) { return Machine(s)["spinOpen"] == true && Machine(s)["reelsMoving"] == false; }
bool PaidOrFlying(const json& s) { return Machine(s)["spinOpen"] == false && s["slots"]["lastPaid"].is_object(); }
// The coins fly for a while after the win step has paid and the counter has booked it.
std::function<bool(const json&)> Fountain() {
  auto paidAt = std::make_shared<double>(-1);
  return [paidAt](const json& s) {
    if (!PaidOrFlying(s)) return false;
    if (*paidAt < 0) *paidAt = s["time"].get<double>();
    return s["time"].get<double>() >= *paidAt + 0.15;
  };
}
bool Idle(const json& s) { return PaidOrFlying(s) && Machine(s)["state"] == "idle"; }

void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }

class PauseSettlesASpin : public ::testing::TestWithParam<SpinCase> {};

TEST_P(PauseSettlesASpin, TheRecordsAreThoseOfTheSpinPlayedOutAndNothingPaysTwice) {
  const SpinCase& c = GetParam();
  const std::string to = c.goldMachine ? kToGold : kToSlots;
  const std::string lever = c.goldMachine ? "press leverGold\n" : "press lever\n";
  const std::string tag = std::string("settle-") + c.name;

  // The same pull, played out before the quit.
  auto played = FreshDir(tag + "-played") / "data";
  PrepareSave(played, {c.head});
  {
    Driven g(played);
    ASSERT_FALSE(g.State(to).is_null());
    g.State(lever);
    ASSERT_FALSE(g.FrameUntil(Idle).is_null()) << "the spin never ended";
    g.State("wait 3\n");
    ASSERT_EQ(g.Quit(), 0);
  }
  const Records expected = ReadRecords(played);

  auto paused = FreshDir(tag + "-paused") / "data";
  PrepareSave(paused, {c.head});
  Driven g(paused);
  const json start = g.State(to);
  ASSERT_FALSE(start.is_null());
  const json at = g.State(lever).is_null() ? json() : g.FrameUntil(c.phase);
  ASSERT_FALSE(at.is_null()) << "the phase was never reached";

  const json still = g.State("pause\n");
  EXPECT_EQ(ReadRecords(paused), expected) << "the pause wrote the spin as played out";
  EXPECT_EQ(Machine(still)["reelsMoving"], false) << "no half spin is left on screen";
  EXPECT_EQ(Machine(still)["spinOpen"], false);

  // Back and played on: the win step that follows pays nothing again.
  g.State("resume\nwait 6\n");
  ASSERT_EQ(g.Quit(), 0);
  EXPECT_EQ(ReadRecords(paused), expected) << "the resumed game paid it again";
}

// The first pull of a save pays the deck's head; each head is one the phase can be seen with.
const SpinCase kSpinCases[] = {
    {"MainReelsTurning", false, kBigTriple, ReelsTurning},
    {"MainReelsStoppedBeforeTheWin", false, kEnergyTriple, StoppedUnpaid},
    {"MainSymbolFlying", false, kEnergyTriple, PaidOrFlying},
    {"MainChipFlying", false, kGreenTriple, PaidOrFlying},
    {"MainCoinFountain", false, kBigTriple, Fountain()},
    {"MainAfter", false, kBigTriple, Idle},
    {"GoldReelsTurning", true, kBigTriple, ReelsTurning},
    {"GoldReelsStoppedBeforeTheWin", true, kBigTriple, StoppedUnpaid},
    {"GoldSymbolFlying", true, kRookTriple, PaidOrFlying},
    {"GoldChipFlying", true, kGreenTriple, PaidOrFlying},
    {"GoldCoinFountain", true, kBigTriple, Fountain()},
    {"GoldAfter", true, kBigTriple, Idle},
};

INSTANTIATE_TEST_SUITE_P(Phases, PauseSettlesASpin, ::testing::ValuesIn(kSpinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As the issue has it: a quit 0.6 s after the lever, then a new start.
TEST(PauseSettles, AQuitMidSpinSavesWhatThePlayedOutSpinSaves) {
  auto dir = FreshDir("settle-quit") / "data";
  PrepareSave(dir, {kBigTriple});
  HelperSaving::SetDataDir(dir);
  SaveGame before;
  ASSERT_TRUE(HelperSaving::Load(before, "SaveGame"));
  auto r = RunHeadlessScript(kToSlots + "press lever\nwait 0.6\nquit\n", dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0);
  const Records quit = ReadRecords(dir);
  EXPECT_EQ(quit.gold, 900);
  EXPECT_EQ(quit.spins, 49);
  EXPECT_EQ(quit.deck, before.globalListSlots.size() - 1);
  EXPECT_EQ(quit.head, before.globalListSlots[1]) << "the paid outcome left the deck";
  EXPECT_EQ(quit.refills, 1u);

  auto again = RunHeadlessScript(kToSlots + "state\nwait 6\nquit\n", dir, "--seed 5 --offline");
  ASSERT_EQ(again.status, 0);
  const auto states = States(again.out);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["slots"]["machine"]["reelsMoving"], false);
  EXPECT_EQ(states[0]["slots"]["valueGold"], 900);
  const Records later = ReadRecords(dir);
  EXPECT_EQ(later.gold, 900) << "the next start paid nothing again";
  EXPECT_EQ(later.deck, quit.deck);
}

// ---- a raid shot -------------------------------------------------------------------

struct ShotCase {
  const char* name;
  std::function<bool(const json&)> phase;
};

bool HouseRuined(const json& s, const std::string& key) {
  for (auto& h : s["raid"]["houses"])
    if (h["key"] == key) return h["ruined"] == true;
  return false;
}

const ShotCase kShotCases[] = {
    {"CoreInTheAir", [](const json& s) { return s["raid"]["shotInFlight"] == true; }},
    {"HitLanding", [](const json& s) { return HouseRuined(s, "working") && s["raid"]["loot"] == 0; }},
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.name; }

class PauseSettlesAShot : public ::testing::TestWithParam<ShotCase> {};

// Into a raid on the first city, one shot at the working house.
const std::string kRaid =
    "wait 11\npress ButtonPlay\nwait 8\npress working\nwait 0.8\npress buildGold\nwait 2\n"
    "press attack\nwait 3\npress city1\nwait 4\n";

TEST_P(PauseSettlesAShot, TheLootIsSavedAsIfTheShotHadLandedAndIsNotBookedTwice) {
  const ShotCase& c = GetParam();
  const std::string tag = std::string("settle-raid-") + c.name;
  auto prepare = [](const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    HelperSaving::SetDataDir(dir);
    SaveGame game;
    game.tooltipStep = 100;
    game.valueGold = 100000;
    ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  };

  auto played = FreshDir(tag + "-played") / "data";
  prepare(played);
  int32_t share = 0;
  {
    Driven g(played, "3");
    const json raid = g.State(kRaid);
    ASSERT_EQ(raid["raid"]["gameState"], "Attack");
    for (auto& h : raid["raid"]["houses"])
      if (h["key"] == "working") share = h["share"].get<int32_t>();
    const json done = g.State("press working\nwait 5\n");
    EXPECT_EQ(done["raid"]["loot"], share);
    ASSERT_EQ(g.Quit(), 0);
  }
  const Records expected = ReadRecords(played);
  EXPECT_EQ(expected.gold, 100000 - 2000 + share) << "the shot's loot is in the played-out save";

  auto paused = FreshDir(tag + "-paused") / "data";
  prepare(paused);
  Driven g(paused, "3");
  ASSERT_EQ(g.State(kRaid)["raid"]["gameState"], "Attack");
  const json at = g.State("press working\n").is_null() ? json() : g.FrameUntil(c.phase);
  ASSERT_FALSE(at.is_null()) << "the phase was never reached";
  g.State("pause\n");
  EXPECT_EQ(ReadRecords(paused), expected);

  const json back = g.State("resume\nwait 5\n");
  EXPECT_EQ(back["raid"]["loot"], share) << "the raid's total counts the house once";
  EXPECT_TRUE(HouseRuined(back, "working")) << "the core still lands";
  ASSERT_EQ(g.Quit(), 0);
  EXPECT_EQ(ReadRecords(paused), expected) << "the landing booked the loot again";
}

INSTANTIATE_TEST_SUITE_P(Phases, PauseSettlesAShot, ::testing::ValuesIn(kShotCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
