// The gold machine played from outside: the real binary, a save whose tutorial
// is done, the state dump read back line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "headless_run.h"
#include "slots/outcome_deck.h"
#include "app/save_records.h"

namespace {

using nlohmann::json;
using Enums::TypeCell;
using Enums::TypeSlot;

// One save goes through four state dumps: on the slot machine, on entering the gold machine, after
// a paying pull and after a pull with no spins left. Later checks compare with earlier dumps, so
// the order of the script's steps matters.
TEST(GoldMachineHeadless, TheButtonLeadsThereTheDailySpinPaysAtBetTenThenTheLeverOnlyShakes) {
  auto dir = FreshDir("gold-daily") / "data";
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  RandomGenerator rng;
  // A fixed generator state fills the deck with the same sets in each run.
  rng.state = 2024;
  TopUpDeck(game.globalListSlots, rng);
  // A head the table pays in gold: two small gold and a big one, 230 a bet unit.
  SlotsSet head(TypeCell::dual_gold_2small, TypeSlot::slotGoldBig, 0.6f);
  head.arrWinLineSet = {TypeSlot::slotGold, TypeSlot::slotGoldBig, TypeSlot::slotGold};
  // The next draw takes the set at the front, so the planted head decides the first pull.
  game.globalListSlots.insert(game.globalListSlots.begin(), head);
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  // Counted after the insert, so the planted head is included and one spin must leave deck - 1.
  const size_t deck = game.globalListSlots.size();

  // The five seconds after the first pull let the win be booked. The single second after the
  // second pull catches the shake while it still plays.
  const std::string script =
      "wait 11\npress ButtonPlay\nwait 6\nswipe up\nwait 3\nstate\n"
      "press buttonGoldMachine\nwait 3\nstate\n"
      "press leverGold\nwait 5\nstate\n"
      "press leverGold\nwait 1\nstate\nquit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 4u);

  EXPECT_EQ(states[0]["screen"], "LayerSlotsMachine");
  const json& entered = states[1];
  EXPECT_EQ(entered["screen"], "LayerSlotMachineGold");
  EXPECT_EQ(entered["inputLayer"], "LayerSlotMachineGold");
  EXPECT_EQ(entered["slots"]["betInEffect"], 10);
  EXPECT_EQ(entered["slots"]["goldMachineSpins"], 1) << "a first start has its one spin";
  EXPECT_EQ(entered["slots"]["machine"]["gold"], true);

  const json& paid = states[2]["slots"];
  // The head pays 230 a bet unit at a bet of 10, so 2300. Taking the difference keeps the check
  // free of the gold a new save starts with.
  EXPECT_EQ(paid["valueGold"].get<int32_t>() - entered["slots"]["valueGold"].get<int32_t>(), 2300) << "booked";
  EXPECT_EQ(paid["pendingGold"], 0);
  EXPECT_EQ(paid["lastBookedWin"], 2300);
  EXPECT_EQ(paid["goldMachineSpins"], 0);
  EXPECT_EQ(paid["deck"]["count"], deck - 1);
  ASSERT_TRUE(paid["cooldownHeads"]["goldMashine"].is_number()) << "a day's refill is queued";
  // A day is 86400 s. The ten seconds of slack cover the time that passes between the pull and the
  // dump.
  EXPECT_GT(paid["cooldownHeads"]["goldMashine"].get<float>(), 86400.0f - 10.0f);
  EXPECT_EQ(paid["lastPaid"]["goldMachine"], true);
  EXPECT_EQ(paid["lastPaid"]["amount"], 2300);

  // The second pull meets zero spins and a queued refill, so gold and deck must equal the values
  // of the dump before.
  const json& empty = states[3]["slots"];
  EXPECT_EQ(empty["machine"]["animation"], "AnimSlotsMachineNotAvailable");
  EXPECT_EQ(empty["valueGold"], paid["valueGold"]);
  EXPECT_EQ(empty["deck"]["count"], deck - 1) << "nothing spent, nothing drawn";
  EXPECT_EQ(empty["goldMachineSpins"], 0);
}

}  // namespace
