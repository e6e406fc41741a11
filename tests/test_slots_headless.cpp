// The slot screen played from outside: the real binary, a save whose tutorial
// is done, and the state dump read back line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "slots/outcome_deck.h"
#include "slots/slot_records.h"

namespace {

using nlohmann::json;
using Enums::TypeCell;
using Enums::TypeSlot;

// Into the game, past the loading screen, up to the slot screen.
const std::string kToSlots = "wait 11\npress ButtonPlay\nwait 6\nswipe up\nwait 3\n";
// The lever, and one spin's time to stop, pay and settle.
const std::string kLever = "press lever\n";
const std::string kSpinTime = "wait 5\n";

// A finished tutorial and a deck the test knows.
std::vector<SlotsSet> PrepareSave(const std::filesystem::path& dir, int32_t spins = -1) {
  // With the default of -1 no slot record is written and the game starts with its usual 50 spins;
  // 0 or more writes a record with exactly that count.
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  RandomGenerator rng;
  // The fixed state makes TopUpDeck build the same deck in each run. The caller gets that deck
  // back and works out the expected pay from its heads.
  rng.state = 2024;
  TopUpDeck(game.globalListSlots, rng);
  EXPECT_TRUE(HelperSaving::Save(game, "SaveGame"));
  if (spins >= 0) {
    SaveSlotMachine machine;
    machine.RotationCount(spins);
    EXPECT_TRUE(HelperSaving::Save(machine, "SaveSlotMachine"));
  }
  return game.globalListSlots;
}

// The gold a head pays at bet 1 without chips.
int32_t GoldOf(const SlotsSet& s) {
  // The extra symbol adds its single pay: 200 + 30 = 230 and 600 + 10 = 610. Kinds and symbols
  // that pay spins, shields or chips count as 0.
  switch (s.typeCell) {
    case TypeCell::single: return s.typeSlot == TypeSlot::slotGold ? 10 : s.typeSlot == TypeSlot::slotGoldBig ? 30 : 0;
    case TypeCell::dual_gold_1small_1big: return 40;
    case TypeCell::dual_gold_2small: return s.typeSlot == TypeSlot::slotGoldBig ? 230 : 200;
    case TypeCell::dual_gold_2big: return s.typeSlot == TypeSlot::slotGold ? 610 : 600;
    case TypeCell::triple: return s.typeSlot == TypeSlot::slotGold ? 300 : s.typeSlot == TypeSlot::slotGoldBig ? 900 : 0;
  }
  return 0;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Ten pulls are compared with the first ten entries of the prepared deck, then 600 s of absence
// with the refill queue's own head.
TEST(SlotsHeadless, TenPullsPayTheDeckHeadsAndAbsenceBringsSpinsBack) {
  auto dir = FreshDir("slots-ten") / "data";
  const std::vector<SlotsSet> deck = PrepareSave(dir);
  // The pause and "resume 600" stand for ten minutes away, without the test waiting for them.
  auto r = RunHeadlessScript(kToSlots + "state\n" + Repeat(kLever + kSpinTime, 10) + "state\npause\nresume 600\nwait 1\nstate\nquit\n",
                             dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  // Taken before the pulls, after them and after the absence, in that order.
  ASSERT_EQ(states.size(), 3u);
  const json& before = states[0]["slots"];
  const json& after = states[1]["slots"];
  const json& back = states[2]["slots"];
  EXPECT_EQ(states[0]["screen"], "LayerSlotsMachine");
  EXPECT_EQ(states[0]["inputLayer"], "LayerSlotsMachine");
  // The controls by name, where the auto-spin test holds the lever.
  std::map<std::string, std::pair<float, float>> at;
  for (auto& t : states[0]["touchables"]) at[t["name"].get<std::string>()] = {t["x"].get<float>(), t["y"].get<float>()};
  for (const char* name : {"lever", "bet", "buttonShop", "buttonGoldMachine"}) EXPECT_TRUE(at.count(name)) << name;
  // Other tests here hold and tap this very point by its numbers, so moving the lever means
  // changing those scripts too.
  EXPECT_EQ(at["lever"], (std::pair<float, float>{1008, 1060}));

  // The plain sum holds as long as no chip multiplies a win. Another deck state could put a green
  // triple among the first ten heads and break it.
  int32_t gold = 0, energyTriples = 0;
  for (int i = 0; i < 10; ++i) {
    gold += GoldOf(deck[static_cast<size_t>(i)]);
    if (deck[static_cast<size_t>(i)].typeCell == TypeCell::triple && deck[static_cast<size_t>(i)].typeSlot == TypeSlot::slotEnergy)
      ++energyTriples;
  }
  EXPECT_EQ(after["valueGold"].get<int32_t>() - before["valueGold"].get<int32_t>(), gold);
  EXPECT_EQ(after["pendingGold"], 0);
  // Each pull costs one spin at bet 1 and an energy triple gives three back, so ten pulls with one
  // such triple cost 7. The ten pulls take about 50 s, too short for a refill of 180 s.
  EXPECT_EQ(after["spins"].get<int32_t>(), before["spins"].get<int32_t>() - 10 + 3 * energyTriples);
  EXPECT_EQ(after["deck"]["count"], deck.size() - 10);

  // The deck on disk lost exactly its ten heads.
  HelperSaving::SetDataDir(dir);
  // The game process has ended, so this reads what it really left on disk, not a dump of its
  // memory.
  SaveGame saved;
  ASSERT_TRUE(HelperSaving::Load(saved, "SaveGame"));
  ASSERT_EQ(saved.globalListSlots.size(), deck.size() - 10);
  // Comparing with the old deck from its eleventh entry on shows that the heads went in order and
  // the rest stayed untouched.
  EXPECT_TRUE(std::equal(saved.globalListSlots.begin(), saved.globalListSlots.end(), deck.begin() + 10));

  // 600 s away: the refill queue's head falls due, then one spin per 180 s.
  ASSERT_TRUE(after["cooldownHeads"]["mashine"].is_number());
  const float head = after["cooldownHeads"]["mashine"].get<float>();
  // With a head of 130 s the first spin comes at 130 and 470 s remain, room for two more steps of
  // 180 s: 1 + 2 = 3 refills.
  const int32_t refills = 1 + static_cast<int32_t>(std::floor((600.0f - head) / 180.0f));
  EXPECT_EQ(back["spins"].get<int32_t>(), after["spins"].get<int32_t>() + refills);
  EXPECT_TRUE(back["cooldownHeads"]["mashine"].is_number()) << "still below the cap: the chain goes on";
}

TEST(SlotsHeadless, HoldingTheLeverAutoSpinsAndATapStopsIt) {
  auto dir = FreshDir("slots-auto") / "data";
  PrepareSave(dir);
  // The lever is held by its position for 1.2 s. After the stopping tap the script waits 6 s
  // before the third state, so a spin still running can finish, and another 6 s before the fourth.
  auto r = RunHeadlessScript(kToSlots + "hold 1008 1060 1.2\nstate\nwait 12\nstate\n" + kLever +
                                 "wait 6\nstate\nwait 6\nstate\nquit\n",
                             dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_TRUE(states[0]["slots"]["machine"]["autoSpin"].get<bool>());
  // Starting from 50, at least two spins have gone without a further press.
  EXPECT_LE(states[1]["slots"]["spins"].get<int32_t>(), 48) << "it spun by itself";
  EXPECT_FALSE(states[2]["slots"]["machine"]["autoSpin"].get<bool>());
  // Equal counts 6 s apart show that no new spin began after the tap.
  EXPECT_EQ(states[3]["slots"]["spins"], states[2]["slots"]["spins"]) << "and stopped";
}

TEST(SlotsHeadless, TheLastSpinOpensTheBannerAndItsCloseGivesTheScreenBack) {
  auto dir = FreshDir("slots-banner") / "data";
  PrepareSave(dir, 1);
  // The tap goes to the lever's place on the screen, not to its name, because the banner must
  // catch the touch at that very point.
  auto r = RunHeadlessScript(kToSlots + kLever + kSpinTime + "wait 2\nstate\ntap 1008 1060\n"
                                 "wait 2\nstate\npress bannerClose\nwait 1\nstate\nquit\n",
                             dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0]["slots"]["spins"], 0);
  EXPECT_TRUE(states[0]["slots"]["machine"]["bannerOpen"].get<bool>());
  EXPECT_EQ(states[0]["inputLayer"], "UI_Shop");
  std::vector<std::string> touchable;
  for (auto& t : states[0]["touchables"]) touchable.push_back(t["name"].get<std::string>());
  EXPECT_NE(std::find(touchable.begin(), touchable.end(), "bannerClose"), touchable.end());
  EXPECT_EQ(std::find(touchable.begin(), touchable.end(), "lever"), touchable.end()) << "only the banner answers";
  // A pull would have taken a head from the deck, so the unchanged count proves that the tap
  // started nothing.
  EXPECT_EQ(states[1]["slots"]["deck"]["count"], states[0]["slots"]["deck"]["count"]) << "the lever is not live under the banner";
  EXPECT_FALSE(states[2]["slots"]["machine"]["bannerOpen"].get<bool>());
  EXPECT_EQ(states[2]["inputLayer"], "LayerSlotsMachine");
  // Closing the banner is no purchase: it gives no spins.
  EXPECT_EQ(states[2]["slots"]["spins"], 0);
}

// A swipe away while the reels still turn: the spin is paid before the screen goes.
TEST(SlotsHeadless, SwipingAwayDuringASpinStillPaysIt) {
  auto dir = FreshDir("slots-leave") / "data";
  const std::vector<SlotsSet> deck = PrepareSave(dir);
  // At 0.8 s after the pull the reels still turn, so the payment has to come from leaving the
  // screen. The 4 s afterwards cover the way back to the island.
  auto r = RunHeadlessScript(kToSlots + "state\n" + kLever + "wait 0.8\nswipe down\nwait 4\nstate\nquit\n", dir,
                             "--seed 5 --offline");
  ASSERT_EQ(r.status, 0);
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1]["screen"], "LayerGame");
  EXPECT_EQ(states[1]["slots"]["valueGold"].get<int32_t>() - states[0]["slots"]["valueGold"].get<int32_t>(),
            GoldOf(deck[0]));
  // One spin of the starting 50 is spent, and with it exactly one head leaves the deck.
  EXPECT_EQ(states[1]["slots"]["spins"], 49);
  EXPECT_EQ(states[1]["slots"]["deck"]["count"], deck.size() - 1);
}

}  // namespace
