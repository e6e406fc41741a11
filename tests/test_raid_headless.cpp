// A raid played from outside: the map from the HUD, a city, three shots at
// houses pressed by name, the raid window, home again with the loot booked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"

namespace {


}  // namespace

TEST(RaidHeadless, RaidACityFromTheMapAndBookItsLoot) {
  auto dir = FreshDir("raid");
  std::filesystem::create_directories(dir / "data");
  HelperSaving::SetDataDir(dir / "data");
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 100000;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));

  std::string script =
      "wait 11\npress ButtonPlay\nwait 8\n"
      "press working\nwait 0.8\npress buildGold\nwait 2\n"  // city level 1: the first city opens
      "press attack\nwait 3\nstate\nscreenshot " + (dir / "map.png").string() + "\n"
      "press city1\nwait 4\nstate\n"
      "press working\nwait 1.2\nscreenshot " + (dir / "shot.png").string() + "\nwait 2\n"
      "press barracks\nwait 4\nstate\npress town\nwait 7\nstate\nscreenshot " + (dir / "window.png").string() + "\n"
      "press raidOk\nwait 6\nstate\nquit\n";
  auto r = RunHeadlessScript(script, dir / "data", "--seed 3 --offline");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 5u);

  // The map names its cities; the first one is open at city level 1.
  bool city1 = false;
  for (auto& t : states[0]["touchables"]) city1 = city1 || t["name"] == "city1";
  EXPECT_TRUE(city1) << states[0]["touchables"].dump();

  // The raid: row 1's gold over six houses, three cores.
  const auto& start = states[1]["raid"];
  EXPECT_EQ(start["gameState"], "Attack");
  EXPECT_EQ(start["row"], 1);
  EXPECT_EQ(start["cores"], 3);
  ASSERT_EQ(start["houses"].size(), 6u);
  int sum = 0;
  std::map<std::string, int> share;
  for (auto& h : start["houses"]) {
    sum += h["share"].get<int>();
    share[h["key"]] = h["share"].get<int>();
    EXPECT_EQ(h["level"], 1);
  }
  EXPECT_EQ(sum, 3600);
  EXPECT_TRUE(start["cooldown"].is_null()) << "no cooldown before the first shot";

  // Two shots: the cooldown runs from the first; the houses hit are ruins.
  const auto& two = states[2]["raid"];
  EXPECT_EQ(two["cores"], 1);
  EXPECT_GT(two["cooldown"].get<double>(), 850);
  EXPECT_EQ(two["loot"], share["working"] + share["barracks"]);

  // The third hit opens the raid window with the loot over the city's gold.
  const auto& end = states[3]["raid"];
  const int loot = share["working"] + share["barracks"] + share["town"];
  EXPECT_EQ(end["cores"], 0);
  EXPECT_EQ(end["loot"], loot);
  EXPECT_EQ(end["window"]["open"], true);
  EXPECT_EQ(end["window"]["loot"], std::to_string(loot) + "/3600");

  // OK: home again, the loot booked on top of the gold, the cooldown running.
  const auto& home = states[4];
  EXPECT_EQ(home["raid"]["gameState"], "Main");
  EXPECT_EQ(home["raid"]["window"]["open"], false);
  EXPECT_GT(home["raid"]["cooldown"].get<double>(), 800);
  EXPECT_EQ(home["saves"]["SaveGame"]["valueGold"], 100000 - 2000 + loot);
  bool island = false;
  for (auto& sc : home["scenes"]) island = island || sc["name"] == "LayerGame";
  EXPECT_TRUE(island);

  // The roster is saved as built.
  const auto& roster = home["saves"]["SaveEnemy00"]["enemies"];
  ASSERT_EQ(roster.size(), 10u);
  EXPECT_EQ(roster[1]["maxCoinInCity"], 3600);
  EXPECT_EQ(roster[9]["level"], 95);
}
