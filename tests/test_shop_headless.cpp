// The shop played from outside: the island HUD's shop button opens the shop
// screen; with the test store a gold pack and a crystal pack are paid and
// granted, without it every press leaves the balances as they were and the
// screen says there is no store; a purchase the store reports at the next
// start is granted then.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"

namespace {

// Tests that only look at what the start itself did use a short "wait 3" instead, since they press
// nothing.
const char* kStart = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island

// A save whose tutorial is done, on the home island.
void SaveStart(const std::filesystem::path& dir) {
  // Save takes just a record name, so the data directory has to be set first. The game run is then
  // given the same directory and finds this record there.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  // A round starting balance makes a grant readable as a plain sum, such as 1000000 + 1000 after
  // the first gold pack.
  game.valueGold = 1000000;
  // A fatal assertion ends just this helper, not the test that called it, and needs the void
  // return type.
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
}

// Counts an event by name in the metrics sink alone, so an entry of the same name in another sink
// doesn't raise the number.
int Count(const nlohmann::json& state, const std::string& event) {
  int n = 0;
  for (const auto& e : state["analytics"])
    if (e["name"] == event && e["sink"] == "metrics") ++n;
  return n;
}

// The pointer leads into the given state, which must therefore outlive it. A name that isn't on
// the screen gives nullptr.
const nlohmann::json* Button(const nlohmann::json& state, const std::string& name) {
  for (const auto& b : state["shop"]["buttons"])
    if (b["name"] == name) return &b;
  return nullptr;
}

// Five state lines come out of this script: island, shop open, after the gold press, after the
// crystal press, shop closed. The tests index the states in that order, so a new "state" line
// shifts their indices.
const char* kShopping =
    "state\n"
    "press shop\nwait 1\nstate\n"
    "press shop_gold_pack1\nwait 1\nstate\n"
    "press crystal_01\nwait 1\nstate\n"
    "press shopClose\nwait 1\nstate\n"
    "quit\n";

TEST(ShopHeadless, TheTestStoreSellsAGoldPackAndACrystalPack) {
  // The data directory is one level below the fresh one, which leaves room beside it for the
  // screenshot, outside the game's own files.
  auto dir = FreshDir("shop-test-store") / "data";
  std::filesystem::create_directories(dir);
  SaveStart(dir);
  const auto shot = dir.parent_path() / "shop.png";
  const std::string script = std::string(kStart) +
                             "state\n"
                             "press shop\nwait 1\nstate\nscreenshot " + shot.string() + "\n"
                             "press shop_gold_pack1\nwait 1\nstate\n"
                             "press crystal_01\nwait 1\nstate\n"
                             "press shopClose\nwait 1\nstate\n"
                             "quit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5 --test-store");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  // Fatal on purpose: the indices 0 to 4 below need all five states.
  ASSERT_EQ(states.size(), 5u);

  const auto& island = states[0];
  EXPECT_EQ(island["shop"]["store"], "test");
  EXPECT_TRUE(island["shop"]["ready"]);
  EXPECT_TRUE(island["shop"]["screen"].is_null());
  EXPECT_EQ(island["shop"]["prices"]["shop_gold_pack1"], "0.99 USD");
  EXPECT_EQ(island["shop"]["prices"]["buy_core"], "Unavailable") << "sold for crystals in raids only";

  const auto& open = states[1];
  EXPECT_EQ(open["shop"]["screen"], "UI_Shop");
  EXPECT_EQ(open["inputLayer"], "UI_Shop");
  EXPECT_TRUE(open["shop"]["notice"].is_null()) << "a store is there";
  const nlohmann::json* gold1 = Button(open, "shop_gold_pack1");
  ASSERT_NE(gold1, nullptr);
  EXPECT_EQ((*gold1)["price"], "0.99 USD");
  EXPECT_TRUE((*gold1)["interactable"]);
  EXPECT_NE(Button(open, "starterpack"), nullptr) << "the starter pack is still on offer";
  // The sum is 1 + 6 + 6 + 3 = 16, so adding or dropping a product in the shop changes this
  // number.
  EXPECT_EQ(open["shop"]["buttons"].size(), 16u) << "starter pack, six gold, six spin and three crystal packs";
  EXPECT_TRUE(std::filesystem::exists(shot));

  const auto& gold = states[2];
  EXPECT_EQ(gold["saves"]["SaveGame"]["valueGold"], 1000000 + 1000) << "granted and booked";
  // The outcome stays readable on the button after the purchase; the tests below expect
  // "unavailable", "failed" and "cancelled" in the same field.
  EXPECT_EQ((*Button(gold, "shop_gold_pack1"))["outcome"], "complete");
  EXPECT_EQ(Count(gold, "custom_shop_shop_gold_pack1"), 1);
  EXPECT_EQ(Count(gold, "custom_firstopen_and_firstanybuy"), 1);
  // An entry left in the ledger as paid would be granted again at the next start, so a finished
  // purchase has to leave both lists empty.
  EXPECT_TRUE(gold["shop"]["ledger"].empty());
  EXPECT_TRUE(gold["shop"]["pending"].empty());

  const auto& crystals = states[3];
  // SaveStart writes no crystal record, so 30 is what a new player begins with and 70 is the pack.
  // The next line checks that the saved record agrees with the live value.
  EXPECT_EQ(crystals["shop"]["crystals"], 30 + 70);
  EXPECT_EQ(crystals["saves"]["SaveNewC"]["crystal"], 30 + 70);
  // The analytics list grows over the whole run: it still holds the event of the gold purchase,
  // and a second one from the crystal pack would make this 2.
  EXPECT_EQ(Count(crystals, "custom_firstopen_and_firstanybuy"), 1) << "once";

  const auto& closed = states[4];
  EXPECT_TRUE(closed["shop"]["screen"].is_null());
  EXPECT_EQ(closed["inputLayer"], "LayerGame");
}

TEST(ShopHeadless, WithoutAStoreNothingIsSoldAndTheScreenSaysSo) {
  auto dir = FreshDir("shop-no-store") / "data";
  std::filesystem::create_directories(dir);
  SaveStart(dir);
  auto r = RunHeadlessScript(std::string(kStart) + kShopping, dir, "--seed 5");
  // A press on a button that can't sell is no script error, so the run still ends with status 0.
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0]["shop"]["store"], "none");
  EXPECT_FALSE(states[0]["shop"]["ready"]);
  const auto& open = states[1];
  EXPECT_EQ(open["shop"]["screen"], "UI_Shop");
  EXPECT_FALSE(open["shop"]["notice"].is_null());
  for (const auto& b : open["shop"]["buttons"]) EXPECT_EQ(b["price"], "Unavailable") << b["name"];
  // States 2 and 3 are the ones taken after the two purchase presses. Both must show the balances
  // the run began with.
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(states[i]["saves"]["SaveGame"]["valueGold"], 1000000);
    EXPECT_EQ(states[i]["shop"]["crystals"], 30);
    EXPECT_EQ(Count(states[i], "custom_shop_any"), 0);
  }
  EXPECT_EQ((*Button(states[2], "shop_gold_pack1"))["outcome"], "unavailable");
  // With no store not even an empty ledger file may appear, so a later start finds nothing to
  // replay.
  EXPECT_FALSE(std::filesystem::exists(dir / "store_ledger.json"));
}

// The payment went through in the last run, which ended before the grant.
TEST(ShopHeadless, APurchasePaidInTheLastRunIsGrantedAtTheNextStartOnce) {
  auto dir = FreshDir("shop-replay") / "data";
  std::filesystem::create_directories(dir);
  SaveStart(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the game reads it.
  std::ofstream(dir / "store_ledger.json")
      << R"({"purchases": [{"transactionId": "test-1-1", "productId": "crystal_03", "store": "test", "state": "paid"}]})";
  // No button is pressed, so the crystals can come from nothing but the ledger entry: 30 + 350 =
  // 380.
  auto r = RunHeadlessScript("wait 3\nstate\nquit\n", dir, "--seed 5 --test-store");
  ASSERT_EQ(r.status, 0) << r.out;
  auto first = States(r.out);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["shop"]["crystals"], 30 + 350);
  // The emptied ledger is what keeps the second run from paying the same transaction again.
  EXPECT_TRUE(first[0]["shop"]["ledger"].empty());
  // The second run gets the same directory, with the save and the ledger as the first one left
  // them.
  r = RunHeadlessScript("wait 3\nstate\nquit\n", dir, "--seed 5 --test-store");
  auto second = States(r.out);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["shop"]["crystals"], 30 + 350) << "never twice";
}

// One store command and how the run should end. The name does three jobs: it is part of the
// directory name, the test's name in gtest, which allows no spaces or dashes there, and for runs
// with status 0 the outcome expected on the button.
struct ScriptCase {
  const char* name;
  const char* line;
  const char* args;
  int status;
};

class ShopScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// A failed or cancelled purchase grants nothing; asking it of a run with no test store is an error.
TEST_P(ShopScriptTest, StoreCommands) {
  const ScriptCase& c = GetParam();
  auto dir = FreshDir(std::string("shop-script-") + c.name) / "data";
  std::filesystem::create_directories(dir);
  SaveStart(dir);
  // The store command stands after the shop has opened and before the purchase, so the press that
  // follows is the one it decides.
  std::string script = std::string(kStart) + "press shop\nwait 1\n" + c.line + "\npress shop_gold_pack2\nwait 1\nstate\nquit\n";
  auto r = RunHeadlessScript(script, dir, std::string("--seed 5 ") + c.args);
  ASSERT_EQ(r.status, c.status) << r.out;
  // A run that ends with an error has no purchase to look at; its exit status was the whole check.
  if (c.status != 0) return;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["saves"]["SaveGame"]["valueGold"], 1000000);
  EXPECT_EQ((*Button(states[0], "shop_gold_pack2"))["outcome"], std::string(c.name));
  EXPECT_EQ(Count(states[0], "custom_shop_any"), 0);
}

// The third case sends a store command to a run without the test store and expects exit status 2.
INSTANTIATE_TEST_SUITE_P(Store, ShopScriptTest,
                         ::testing::Values(ScriptCase{"failed", "store fail", "--test-store", 0},
                                           ScriptCase{"cancelled", "store cancel", "--test-store", 0},
                                           ScriptCase{"noTestStore", "store fail", "", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The arguments leave out --test-store, so the store named in the state can come from
// settings.json alone. No save is prepared either, as nothing is bought.
TEST(ShopHeadless, TheSettingsFileChoosesTheTestStore) {
  auto dir = FreshDir("shop-settings") / "data";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "settings.json") << R"({"store": "test"})";
  auto r = RunHeadlessScript("wait 3\nstate\nquit\n", dir, "--seed 5");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["shop"]["store"], "test");
  EXPECT_TRUE(states[0]["shop"]["ready"]);
}

}  // namespace
