// The home defence played from outside: attacks planned when the game goes
// away, the report of what fell on the return, its OK that clears the ruins,
// and a repair paid in gold through a ruined house in a later run.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "offer_saves.h"
#include "raids/save_shield.h"

namespace {

const char* kStart = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island
const char* const kHouses[] = {"working", "boat", "barracks", "fence", "town", "storage", "townHall"};

// A city whose tutorial is done: the workshop, barracks, fence and town house
// at level 2 (each worth 1000 to a raid), little gold, no shield.
void SaveHome(const std::filesystem::path& dir, int32_t gold) {
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = gold;
  game.numCityLevel = 8;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveWorld00 world;
  for (int kind : {0, 2, 3, 4}) world.dictHousesWorld00[kind].level = 2;
  ASSERT_TRUE(HelperSaving::Save(world, "SaveWorld00"));
  SaveIslands islands;
  ASSERT_TRUE(HelperSaving::Save(islands, "SaveIslands"));
  ASSERT_TRUE(SaveOffersKeptAway()) << "no offer opens over the report or the repair window";
}

// The last pause a day earlier than it was.
void ADayPasses(const std::filesystem::path& dir) {
  HelperSaving::SetDataDir(dir);
  SaveTime t;
  ASSERT_TRUE(HelperSaving::Load(t, "SaveTime"));
  t.dateTime -= std::chrono::hours(24);
  ASSERT_TRUE(HelperSaving::Save(t, "SaveTime"));
}

SaveShield ShieldFile(const std::filesystem::path& dir) {
  HelperSaving::SetDataDir(dir);
  SaveShield s;
  EXPECT_TRUE(HelperSaving::Load(s, "SaveShield"));
  return s;
}

const nlohmann::json* House(const nlohmann::json& state, const std::string& key) {
  for (auto& h : state["island"]["houses"])
    if (h["key"] == key) return &h;
  return nullptr;
}

// A failed run's output, short enough to read (a state line holds whole pictures).
std::string Head(const std::string& out) { return out.substr(0, 1500); }

int32_t Taken(const nlohmann::json& attacks) {
  int32_t sum = 0;
  for (auto& a : attacks) sum += std::max(a["stealMoney"].get<int32_t>(), 0);
  return sum;
}

}  // namespace

// Plan at quit, a return a day later: the report lists what fell with the gold
// each attack really took, and its OK clears the ruins without payment.
TEST(DefenceHeadless, TheReportListsWhatFellAndItsOkClearsTheRuins) {
  auto dir = FreshDir("defence-report") / "data";
  std::filesystem::create_directories(dir);
  SaveHome(dir, 2500);

  auto r = RunHeadlessScript(std::string(kStart) + "state\nquit\n", dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << Head(r.out);
  SaveShield plan = ShieldFile(dir);
  ASSERT_EQ(plan.fullPriceRecovery, 0) << "planned at the pause";
  ASSERT_FALSE(plan.defenses.empty());
  int32_t planned = 0;
  for (const SetDefense& d : plan.defenses) planned += std::max(d.stealMoney, 0);
  EXPECT_LE(planned, 2500) << "the plan never takes more than the gold held";

  ADayPasses(dir);
  const auto report = (dir.parent_path() / "report.png").string();
  r = RunHeadlessScript(std::string(kStart) + "wait 3\nstate\nscreenshot " + report + "\npress reportOk\nwait 2\nstate\nquit\n",
                        dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << Head(r.out);
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 2u);
  const auto& open = states[0];
  const auto& attacks = open["raid"]["attacks"];
  ASSERT_FALSE(attacks.empty()) << open["raid"];
  for (auto& a : attacks) EXPECT_LT(a["time"].get<double>(), 86400.0) << "only what fell while away";
  const int32_t taken = Taken(attacks);
  EXPECT_GT(taken, 0);
  EXPECT_EQ(open["saves"]["SaveGame"]["valueGold"], 2500 - taken);
  EXPECT_TRUE(open["raid"]["report"]["open"]);
  EXPECT_EQ(open["island"]["inputLayer"], "UI_Bilding") << "only the report answers";
  const auto& rows = open["raid"]["report"]["rows"];
  ASSERT_EQ(rows.size(), attacks.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t steal = attacks[i]["stealMoney"];
    const std::string outcome = rows[i]["outcome"];
    if (steal > 0) EXPECT_EQ(outcome, std::to_string(steal) + " <sprite=\"characterlevelcoin 1\" index=0>");
    else EXPECT_EQ(outcome, "<sprite=\"rook\" index=0>") << "no shield, nothing left to take";
    EXPECT_EQ(rows[i]["dots"], "............");
    EXPECT_EQ(rows[i]["time"].get<std::string>().size(), 8u) << rows[i]["time"];
    EXPECT_EQ(open["raid"]["attacksList"][i], steal);
    if (steal > 0) {
      EXPECT_TRUE((*House(open, attacks[i]["typeHouse"]))["ruin"]) << attacks[i]["typeHouse"];
    }
  }

  const auto& closed = states[1];
  EXPECT_FALSE(closed["raid"]["report"]["open"]);
  EXPECT_TRUE(closed["raid"]["attacks"].empty());
  for (auto& h : closed["island"]["houses"]) EXPECT_FALSE(h["ruin"]) << h["key"];
  EXPECT_EQ(closed["saves"]["SaveGame"]["valueGold"], 2500 - taken) << "the OK asks for no payment";
  EXPECT_EQ(closed["island"]["inputLayer"], "LayerGame");
}

// A report left open at quit is not shown again for the same attacks: the next
// run repairs through a ruined house and pays half of what was taken.
TEST(DefenceHeadless, ALaterRunRepairsThroughARuinedHouseForHalfTheGoldTaken) {
  auto dir = FreshDir("defence-repair") / "data";
  std::filesystem::create_directories(dir);
  SaveHome(dir, 10000);
  auto r = RunHeadlessScript(std::string(kStart) + "quit\n", dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << Head(r.out);
  ADayPasses(dir);
  r = RunHeadlessScript(std::string(kStart) + "wait 3\nstate\nquit\n", dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << Head(r.out);
  auto first = States(r.out);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(first[0]["raid"]["report"]["open"]);
  const auto attacks = first[0]["raid"]["attacks"];
  const int32_t taken = Taken(attacks);
  ASSERT_GT(taken, 0);
  std::string ruined;
  for (auto& a : attacks)
    if (a["stealMoney"].get<int32_t>() > 0) ruined = a["typeHouse"];
  const int32_t gold = 10000 - taken;
  EXPECT_EQ(first[0]["saves"]["SaveGame"]["valueGold"], gold) << "what the raids took stays taken";
  // Half of what was taken, a half rounded to the even neighbour.
  const int32_t price = taken / 2 + ((taken % 2 != 0 && (taken / 2) % 2 != 0) ? 1 : 0);

  const auto repair = (dir.parent_path() / "repair.png").string();
  r = RunHeadlessScript(std::string(kStart) + "wait 3\nstate\npress " + ruined + "\nwait 1.5\nstate\nscreenshot " + repair +
                            "\npress repairGold\nwait 3\nstate\nquit\n",
                        dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << Head(r.out);
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_FALSE(states[0]["raid"]["report"]["open"]) << "reported in the run before";
  const auto& kept = states[0]["raid"]["attacks"];
  ASSERT_EQ(kept.size(), attacks.size()) << "still recorded";
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]["stealMoney"], attacks[i]["stealMoney"]);
    EXPECT_EQ(kept[i]["typeHouse"], attacks[i]["typeHouse"]);
    EXPECT_GE(kept[i]["time"].get<double>(), attacks[i]["time"].get<double>()) << "only older";
  }
  EXPECT_TRUE((*House(states[0], ruined))["ruin"]);

  const auto& window = states[1]["raid"];
  EXPECT_TRUE(window["repair"]["open"]);
  EXPECT_EQ(window["repair"]["priceGold"], price);
  EXPECT_EQ(window["repair"]["priceCrystal"], std::max(1, (price + 500) / 1000));
  // One row per attack, named after the attackers read from the database.
  const auto& read = states[1]["database"]["attackers"];
  ASSERT_EQ(window["attackers"].size(), attacks.size());
  for (size_t i = 0; i < attacks.size(); ++i)
    EXPECT_EQ(window["attackers"][i], i < read.size() ? read[i]["name"] : nlohmann::json("Unknown raider"));

  const auto& after = states[2];
  EXPECT_FALSE(after["raid"]["repair"]["open"]);
  EXPECT_TRUE(after["raid"]["attacks"].empty());
  for (const std::string key : kHouses) EXPECT_FALSE((*House(after, key))["ruin"]) << key;
  EXPECT_EQ(after["saves"]["SaveGame"]["valueGold"], gold - price);
  EXPECT_EQ(after["slots"]["pendingGold"], 0) << "booked by the island's counter";
  EXPECT_EQ(after["island"]["inputLayer"], "LayerGame");
}
