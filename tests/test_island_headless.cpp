// The island city played from outside: build, complete the island, sail over
// the map to the next one, and pick a cut-short trip up again after a restart.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/save_records_world.h"
#include "headless_run.h"
#include "offer_saves.h"
#include "islands/save_islands.h"

namespace {

const char* const kHouses[] = {"working", "boat", "barracks", "fence", "town", "storage", "townHall"};
const char* kStart = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island

bool Loaded(const nlohmann::json& state, const std::string& scene) {
  for (auto& s : state["scenes"])
    if (s["name"] == scene) return true;
  return false;
}

void SaveStart(const std::filesystem::path& dir, int island, int step) {
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 1000000;
  game.popUpLike = true;  // the rating question, due from city level 15, was answered
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveIslands islands;
  islands.CurIslands(island);
  islands.stepToNewIsland = step;
  ASSERT_TRUE(HelperSaving::Save(islands, "SaveIslands"));
  ASSERT_TRUE(SaveOffersKeptAway()) << "no offer opens over the city while it is built";
}

}  // namespace

TEST(IslandHeadless, BuildTheCityCompleteTheIslandAndSailToTheNext) {
  auto dir = FreshDir("island-city") / "data";
  std::filesystem::create_directories(dir);
  SaveStart(dir, 0, 0);
  std::string script = kStart;
  script += "press working\nwait 0.8\npress buildGold\nwait 2\nstate\n";
  for (const std::string key : kHouses)
    for (int i = key == "working" ? 1 : 0; i < 5; ++i) script += "press " + key + "\nwait 0.8\npress buildGold\nwait 1.6\n";
  script += "wait 1\nstate\n";
  script += "press tabletOk\n";
  for (int i = 0; i < 24; ++i) script += "wait 1\nstate\n";
  script += "quit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 26u);

  // The first purchase: the workshop at level 1, its price off the gold, the city up by one.
  const auto& first = states[0];
  EXPECT_EQ(first["island"]["houses"][0]["level"], 1);
  EXPECT_EQ(first["island"]["cityLevel"], 1);
  EXPECT_EQ(first["saves"]["SaveGame"]["valueGold"], 1000000 - 2000);
  EXPECT_EQ(first["saves"]["SaveWorld00"]["dictHousesWorld00"]["0"]["level"], 1);
  EXPECT_EQ(first["island"]["inputLayer"], "LayerGame");

  // Every house at 5: the tablet, and only the trip's layer answers.
  const auto& built = states[1];
  for (auto& h : built["island"]["houses"]) EXPECT_EQ(h["level"], 5) << h["key"];
  EXPECT_EQ(built["island"]["cityLevel"], 35);
  EXPECT_EQ(built["saves"]["SaveGame"]["valueGold"], 1000000 - 710105);
  EXPECT_TRUE(built["island"]["tablet"]);
  EXPECT_EQ(built["island"]["inputLayer"], "MoveToNewIsland");

  // The trip: the map opens and glides to island 1, then the island screen comes back.
  std::vector<float> mapY;
  for (size_t i = 2; i < states.size(); ++i)
    if (Loaded(states[i], "LayerMap") && !states[i]["island"]["mapBackgroundY"].is_null())
      mapY.push_back(states[i]["island"]["mapBackgroundY"].get<float>());
  ASSERT_GE(mapY.size(), 3u) << "the map was on screen during the trip";
  EXPECT_LT(mapY.back(), mapY.front() - 500) << "the map glided up to island 1";
  const auto& arrived = states.back();
  EXPECT_EQ(arrived["island"]["island"], 1);
  EXPECT_EQ(arrived["island"]["tripStep"], 0);
  EXPECT_EQ(arrived["island"]["inputLayer"], "LayerGame");
  EXPECT_FALSE(arrived["island"]["tablet"]);
  EXPECT_TRUE(Loaded(arrived, "LayerGame"));
  EXPECT_TRUE(Loaded(arrived, "LayerTileMap"));
  // Island 1 goes on from level 5: the next level costs 50000.
  for (auto& h : arrived["island"]["houses"]) {
    EXPECT_EQ(h["level"], 5);
    EXPECT_EQ(h["priceGold"], 50000);
  }

  // After quit the files hold the new island and the city as it stands.
  HelperSaving::SetDataDir(dir);
  SaveIslands islands;
  ASSERT_TRUE(HelperSaving::Load(islands, "SaveIslands"));
  EXPECT_EQ(islands.CurIslands(), 1);
  EXPECT_EQ(islands.stepToNewIsland, 0);
  SaveWorld00 world;
  ASSERT_TRUE(HelperSaving::Load(world, "SaveWorld00"));
  for (auto& [kind, house] : world.dictHousesWorld00) EXPECT_EQ(house.level, 5) << kind;
}

// A trip cut short by the end of the app goes on at the next start, from the saved step.
TEST(IslandHeadless, ACutShortTripGoesOnAtTheNextStart) {
  struct Case {
    int island, step;
  } cases[] = {{0, 1}, {0, 2}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "island " << c.island << " step " << c.step);
    auto dir = FreshDir("island-trip-" + std::to_string(c.island) + "-" + std::to_string(c.step)) / "data";
    std::filesystem::create_directories(dir);
    SaveStart(dir, c.island, c.step);
    std::string script = kStart;
    for (int i = 0; i < 25; ++i) script += "wait 1\nstate\n";
    script += "quit\n";
    auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
    ASSERT_EQ(r.status, 0);
    auto states = States(r.out);
    ASSERT_FALSE(states.empty());
    for (auto& s : states) EXPECT_FALSE(s["island"]["tablet"]) << "no tablet again";
    EXPECT_EQ(states.back()["island"]["island"], 1) << "island 1, never further";
    EXPECT_EQ(states.back()["island"]["tripStep"], 0);
    EXPECT_EQ(states.back()["island"]["inputLayer"], "LayerGame");
    HelperSaving::SetDataDir(dir);
    SaveIslands islands;
    ASSERT_TRUE(HelperSaving::Load(islands, "SaveIslands"));
    EXPECT_EQ(islands.CurIslands(), 1);
  }
}

// A swipe from either machine on the third island lands on that island as its
// buttons do: the island with its tile map, and the next swipe is taken.
TEST(IslandHeadless, SwipesFromTheMachinesLandOnTheThirdIslandWithItsTileMap) {
  struct Case {
    const char* name;
    const char* toMachine;  // from the slot machine: "" stays there, "left" goes on to the gold machine
    const char* back;
    const char* machineScreen;
  } cases[] = {{"gold machine, up", "left", "up", "LayerSlotMachineGold"},
               {"gold machine, down", "left", "down", "LayerSlotMachineGold"},
               {"slot machine, up", "", "up", "LayerSlotsMachine"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = FreshDir("island-third-swipe") / "data";
    std::filesystem::create_directories(dir);
    SaveStart(dir, 2, 0);
    std::string script = std::string(kStart) + "swipe up\nwait 3\n";
    if (*c.toMachine) script += std::string("swipe ") + c.toMachine + "\nwait 3\n";
    script += "state\nswipe " + std::string(c.back) + "\nwait 3\nstate\nswipe up\nwait 3\nstate\nquit\n";
    auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
    ASSERT_EQ(r.status, 0) << r.out;
    auto states = States(r.out);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["screen"], c.machineScreen);
    const auto& island = states[1];
    EXPECT_EQ(island["screen"], "LayerGame");
    EXPECT_EQ(island["inputLayer"], "LayerGame");
    EXPECT_TRUE(Loaded(island, "Location03_Inferno"));
    EXPECT_TRUE(Loaded(island, "LayerTileMap_Location03_Inferno")) << "the tile map comes with the island";
    EXPECT_EQ(states[2]["screen"], "LayerSlotsMachine") << "the next swipe is taken";
  }
}
