// The island's hero and pet: their looks, their draw order, and the two of
// them played from outside (the pet walks, a tap on the hero plays the yawn).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "islands/mobs.h"
#include "islands/save_characters.h"
#include "islands/save_islands.h"
#include "offer_saves.h"

// A look lasts five levels and the result is held within 0 to 20: 37 / 5 gives 7, 140 / 5 would
// give 28 and becomes 20, and -3 becomes 0.
TEST(MobRules, HeroLookFollowsTheCityLevel) {
  struct Case {
    int level, look;
  };
  const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {37, 7}, {99, 19}, {100, 20}, {140, 20}, {-3, 0}, {2147483647, 20}};
  for (const Case& c : cases) EXPECT_EQ(MobRules::HeroLook(c.level), c.look) << c.level;
}

TEST(MobRules, PetLookIsTheChosenNamesPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> order;
    int looks, look;
  };
  const Case cases[] = {
      {"id_name_wolf", {"id_name_dog", "id_name_cat", "id_name_wolf"}, 3, 2},
      {"id_name_cat", {"id_name_dog", "id_name_cat", "id_name_wolf"}, 3, 1},
      {"id_name_fox", {"id_name_dog", "id_name_cat", "id_name_wolf"}, 3, 0},  // not stored
      {"id_name_wolf", {"id_name_wolf", "id_name_dog"}, 3, 0},                // stored order decides
      {"id_name_new", {"id_name_dog", "id_name_cat", "id_name_wolf", "id_name_new"}, 3, 0},  // no look for it
  };
  for (const Case& c : cases) {
    ComponentSaveLayerCharacters comp;
    // Emptied first, so that the names of the case alone decide the places.
    comp.dictNamePetBuy.entries.clear();
    for (auto& n : c.order) comp.dictNamePetBuy.Set(n, true);
    comp.namePetSelectedPlayer = c.name;
    EXPECT_EQ(MobRules::PetLook(comp, c.looks), c.look) << c.name;
  }
}

// The height picks a band with a base order: 9000 above 1253, 10000 from there down to above 884,
// and 11000 at 884 and below. The other character then shifts it by one: standing higher than the
// other gives -1, otherwise +1. At 1000 with the other at 900 the result is 10000 - 1 = 9999. A
// greater y is further up the screen and so further back.
TEST(MobRules, DrawOrderByHeightAndTheOtherCharacter) {
  struct Case {
    const char* what;
    float y;
    bool other;
    float otherY;
    int order;
  };
  const Case cases[] = {
      {"hero above the pet in one band", 1000, true, 900, 9999},
      {"pet below the hero in one band", 900, true, 1000, 10001},
      {"exactly 1253 is the middle band", 1253, true, 0, 9999},
      {"above 1253 is the back band", 1254, true, 2000, 9001},
      {"exactly 884 is the front band", 884, true, 2000, 11001},
      {"same height counts as below", 1000, true, 1000, 10001},
      {"alone: the band's own order", 1000, false, 0, 10000},
  };
  for (const Case& c : cases) EXPECT_EQ(MobRules::ArmatureOrder(c.y, c.other, c.otherY), c.order) << c.what;
}

TEST(MobRules, DrawnOrdersKeepTheSequenceBelowTheHud) {
  // Every order the bands give, shadows (one less) included, in rising order.
  const int orders[] = {8998, 8999, 9000, 9001, 9998, 9999, 10000, 10001, 10998, 10999, 11000, 11001};
  for (size_t i = 1; i < std::size(orders); ++i)
    EXPECT_LT(MobRules::DrawnOrder(orders[i - 1]), MobRules::DrawnOrder(orders[i])) << orders[i];
  EXPECT_GT(MobRules::DrawnOrder(8998), -31) << "in front of the houses";
  EXPECT_LT(MobRules::DrawnOrder(11001), 0) << "under the HUD and the island's labels";
}

TEST(MonoBodyArt, PiecesFollowTheHeroStage) {
  struct Case {
    int stage, indexUp;
    bool shown[3];
  };
  // Stage plus indexUp is the number of pieces shown, counted from the first and held within 0 to
  // 3. Stage 1 with an offset of 1 shows two, 3 + 5 shows three and 0 - 4 shows none.
  const Case cases[] = {
      {0, 0, {false, false, false}}, {1, 0, {true, false, false}}, {2, 0, {true, true, false}},
      {3, 0, {true, true, true}},    {1, 1, {true, true, false}},  {7, 0, {true, true, true}},  // an altered save
      {3, 5, {true, true, true}},    {0, -4, {false, false, false}},  // offsets past the table stay inside it
  };
  auto go = std::make_shared<engine::GameObject>();
  std::vector<engine::Sprite*> pieces;
  MonoBodyArt art;
  for (int i = 0; i < 3; ++i) {
    // The game object owns the sprites and pieces holds plain pointers to them, so the object has
    // to live until the last check.
    pieces.push_back(go->AddComponent<engine::Sprite>());
    art.heroArtMesh.emplace_back(pieces.back());
  }
  // Update reads the hero stage from this static record, so it must exist before the loop. It is
  // dropped at the end to leave nothing for other tests.
  DataSaveGame::inst = std::make_unique<DataSaveGame>();
  for (const Case& c : cases) {
    DataSaveGame::inst->curArtIndexHero = c.stage;
    art.indexUp = c.indexUp;
    art.Update();
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(pieces[i]->visible, c.shown[i]) << "stage " << c.stage << " up " << c.indexUp << " piece " << i;
  }
  DataSaveGame::inst.reset();
}

namespace {

// Common opening of the scripts: it enters the game through the play button and waits, so that the
// first state after it is taken on the island.
const char* kStart = "wait 11\npress ButtonPlay\nwait 8\n";

// Writes the save files that the headless run will load, so it has to be called before the run. It
// returns void because the ASSERT macros return without a value. The island number counts from
// zero, so 2 is the third island, and 0 writes no islands record.
void SaveIsland(const std::filesystem::path& dir, int cityLevel, const char* pet, int heroStage = 0, int island = 0) {
  // Set before anything is saved, since the writes below take no directory of their own.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.curArtIndexHero = heroStage;
  game.tooltipStep = 100;
  game.valueGold = 1000;
  game.numCityLevel = cityLevel;
  game.popUpLike = true;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  ASSERT_TRUE(SaveOffersKeptAway());
  ComponentSaveLayerCharacters chars;
  chars.namePetSelectedPlayer = pet;
  chars.dictNamePetBuy.Set(pet, true);
  ASSERT_TRUE(SaveLayerCharacters::Write(chars));
  if (island != 0) {
    SaveIslands islands;
    islands.CurIslands(island);
    ASSERT_TRUE(HelperSaving::Save(islands, "SaveIslands"));
  }
}

}  // namespace

TEST(MobsHeadless, PetWalksBesideTheHeroAndATapOnTheHeroPlaysTheYawn) {
  auto dir = FreshDir("mobs-walk") / "data";
  std::filesystem::create_directories(dir);
  SaveIsland(dir, 37, "id_name_cat");
  std::string script = kStart;
  script += "state\npress hero\nwait 0.5\nstate\n";
  // Thirty samples two seconds apart cover the minute of walking. With the states before and after
  // the tap they make the 32 expected below.
  for (int i = 0; i < 30; ++i) script += "wait 2\nstate\n";
  script += "quit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 32u);

  const auto& first = states[0]["characters"];
  // City level 37 gives look 37 / 5 = 7.
  EXPECT_EQ(first["hero"]["look"], 7);
  // Look 1 is the second place in the stored pet names, so the entry set by SaveIsland did not
  // become the first one.
  EXPECT_EQ(first["pet"]["look"], 1);
  EXPECT_EQ(first["chosenPet"], "id_name_cat");
  EXPECT_EQ(first["hero"]["clip"], "idle");
  EXPECT_EQ(first["pet"]["clip"], "idle");

  // This state is taken half a second after the tap, while the clip is still running.
  EXPECT_EQ(states[1]["characters"]["hero"]["clip"], "Zevanie") << states[1]["characters"].dump();
  EXPECT_TRUE(states[1]["characters"]["hero"]["playing"]);
  EXPECT_EQ(states[1]["characters"]["pet"]["clip"], "idle") << "the pet never yawns";

  // Over a minute both walk found paths and arrive; the walk never ends stuck.
  bool petWalked = false, heroWalked = false, petArrived = false;
  // The first two states belong to the tap check, so the walk is judged from the third one on.
  for (size_t i = 2; i < states.size(); ++i) {
    const auto& c = states[i]["characters"];
    if (c["pet"]["clip"] == "Walk") petWalked = true;
    if (c["hero"]["clip"] == "Walk") heroWalked = true;
    // Being reached is not enough, as a pet that never set off could report it too. It must have
    // been seen walking and must stand somewhere other than at the start.
    if (petWalked && c["pet"]["position"] != first["pet"]["position"] && c["pet"]["reached"]) petArrived = true;
    // The hero's tap box never covers a house's tap point, so a tap on a house reaches the house.
    for (auto& t : states[i]["touchables"]) {
      if (t["name"] != "hero") continue;
      float hx = t["x"], hy = t["y"];
      for (auto& h : states[i]["touchables"])
        for (const char* house : {"townHall", "working", "barracks", "town", "storage", "fence", "boat"})
          if (h["name"] == house) {
            float x = h["x"], y = h["y"];
            // The hero's box reaches 55 to each side and 85 up and down. A house point is covered
            // only when both distances are within these, so a point 60 to the side passes at any
            // height.
            EXPECT_FALSE(std::abs(x - hx) <= 55 && std::abs(y - hy) <= 85) << "the hero covers " << house;
          }
    }
    for (const char* who : {"hero", "pet"}) {
      float x = c[who]["position"][0], y = c[who]["position"][1];
      EXPECT_TRUE(x >= 160 && x <= 920 && y >= 610 && y <= 1250) << who << " left the walkable area: " << x << "," << y;
    }
  }
  EXPECT_TRUE(petWalked);
  EXPECT_TRUE(heroWalked);
  EXPECT_TRUE(petArrived);
}

// The island hero wears the pieces of the stage the hero panel raised.
TEST(MobsHeadless, TheHeroWearsThePiecesOfItsStage) {
  auto dir = FreshDir("mobs-pieces") / "data";
  std::filesystem::create_directories(dir);
  SaveIsland(dir, 37, "id_name_dog", 2);
  auto r = RunHeadlessScript(std::string(kStart) + "state\nquit\n", dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  // The piece count equals the saved stage of 2.
  EXPECT_EQ(states[0]["characters"]["hero"]["pieces"], 2) << "sword and shield";
  // The pet must lack the key altogether; a count of zero would fail here.
  EXPECT_FALSE(states[0]["characters"]["pet"].contains("pieces"));
  // The first island always makes one of its two weathers, and the wind blows.
  const auto& weather = states[0]["weather"];
  EXPECT_TRUE(weather["effect"] == "FX_Rain" || weather["effect"] == "FX_NoRain") << weather.dump();
  EXPECT_TRUE(weather["wind"]);
}

// The third island has its own scene: the hero and the pet live there too.
TEST(MobsHeadless, TheHeroAndThePetWalkOnTheThirdIsland) {
  auto dir = FreshDir("mobs-third") / "data";
  std::filesystem::create_directories(dir);
  SaveIsland(dir, 37, "id_name_cat", 0, 2);
  std::string script = std::string(kStart) + "state\n";
  for (int i = 0; i < 30; ++i) script += "wait 2\nstate\n";
  script += "quit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 7 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 31u);
  bool onThirdIsland = false;
  for (auto& s : states[0]["scenes"]) onThirdIsland |= s["name"] == "Location03_Inferno";
  // Without this check a run that stayed on the first island would pass the rest, since the
  // characters are reported in the same way there.
  ASSERT_TRUE(onThirdIsland) << states[0]["scenes"].dump();
  const auto& first = states[0]["characters"];
  // Reading a key of a json null throws, so both characters are confirmed to be objects before
  // their looks are read.
  ASSERT_TRUE(first["hero"].is_object()) << first.dump();
  ASSERT_TRUE(first["pet"].is_object()) << first.dump();
  EXPECT_EQ(first["hero"]["look"], 7);
  EXPECT_EQ(first["pet"]["look"], 1);
  bool heroWalked = false, petWalked = false;
  // The start state counts here too, so both characters must stand in the walkable area from the
  // first sample on.
  for (const auto& s : states) {
    const auto& c = s["characters"];
    heroWalked |= c["hero"]["clip"] == "Walk";
    petWalked |= c["pet"]["clip"] == "Walk";
    for (const char* who : {"hero", "pet"}) {
      float x = c[who]["position"][0], y = c[who]["position"][1];
      EXPECT_TRUE(x >= 160 && x <= 920 && y >= 610 && y <= 1250) << who << " left the walkable area: " << x << "," << y;
    }
  }
  EXPECT_TRUE(heroWalked);
  EXPECT_TRUE(petWalked);
}
