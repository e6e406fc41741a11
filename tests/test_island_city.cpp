// The city of the home island: price tables, the purchase decision, the build
// panel's flow and its balance checks, the level art, ruins, and the city's
// small animations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "app/analytics.h"
#include "app/panels.h"
#include "island_fixture.h"
#include "islands/house_anims.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_LAYER(IslandTestRoot);

namespace {

constexpr int kBoat = TagHouse::HouseBoat, kFence = TagHouse::HouseFence, kHall = TagHouse::HouseTownHall;

// Searches the whole recorded history, so it tells that an event was sent, not when or how often.
bool HasEvent(const std::string& name) {
  for (auto& e : engine::Analytics::Get().History())
    if (e.name == name) return true;
  return false;
}

}  // namespace

// Every row of the three price tables, read as "the price of the next level".
TEST(HousePrices, EveryRowAndTheNextLevel) {
  // A row gives the current level and the price of the step above it: level 1 on island 0 costs
  // 10000 gold or 10 crystals. Levels run on from island 0 to island 1, but start again at 0 on
  // island 2. The boat and the town hall have prices of their own only in the first row.
  struct Row {
    int level;  // current level
    int island;
    int gold, crystal;             // every kind but the boat and the town hall
    int boatGold, boatCrystal;
    int hallGold, hallCrystal;
  } rows[] = {
      {0, 0, 2000, 2, 100, 1, 5, 5},           {1, 0, 10000, 10, 10000, 10, 10000, 10},
      {2, 0, 20000, 20, 20000, 20, 20000, 20}, {3, 0, 30000, 30, 30000, 30, 30000, 30},
      {4, 0, 40000, 40, 40000, 40, 40000, 40}, {5, 1, 50000, 50, 50000, 50, 50000, 50},
      {6, 1, 60000, 60, 60000, 60, 60000, 60}, {7, 1, 70000, 70, 70000, 70, 70000, 70},
      {8, 1, 80000, 80, 80000, 80, 80000, 80}, {9, 1, 90000, 90, 90000, 90, 90000, 90},
      {0, 2, 100000, 100, 100000, 100, 100000, 100}, {1, 2, 110000, 110, 110000, 110, 110000, 110},
      {2, 2, 120000, 120, 120000, 120, 120000, 120}, {3, 2, 130000, 130, 130000, 130, 130000, 130},
      {4, 2, 140000, 140, 140000, 140, 140000, 140},
  };
  // All 15 rows are tried for all seven kinds, 105 combinations, with the expected price picked by
  // kind.
  for (const Row& r : rows)
    for (int kind = 0; kind <= 6; ++kind) {
      const int gold = kind == kBoat ? r.boatGold : kind == kHall ? r.hallGold : r.gold;
      const int crystal = kind == kBoat ? r.boatCrystal : kind == kHall ? r.hallCrystal : r.crystal;
      EXPECT_EQ(ConstHouse::NextPriceGold(kind, r.level, r.island), gold) << kind << " at " << r.level << " on " << r.island;
      EXPECT_EQ(ConstHouse::NextPriceCrystal(kind, r.level, r.island), crystal) << kind << " at " << r.level;
    }
  // Islands 0 and 1 share one table; nothing is sold past level 10, or past 5 on the third island.
  EXPECT_EQ(ConstHouse::NextPriceGold(0, 3, 1), 30000);
  EXPECT_EQ(ConstHouse::NextPriceGold(0, 10, 1), std::nullopt);
  EXPECT_EQ(ConstHouse::NextPriceCrystal(0, 5, 2), std::nullopt);
  // A level below zero has no price either; callers get an empty optional, not a zero that could
  // pass for a free house.
  EXPECT_EQ(ConstHouse::NextPriceGold(0, -1, 0), std::nullopt);
  EXPECT_EQ(ConstHouse::maxLevelHouse[1], 10);
  EXPECT_EQ(ConstHouse::maxLevelHouse[2], 5);
}

TEST(HousePrices, HeadersAreTheTermsTexts) {
  EXPECT_EQ(ConstHouse::dictHousesBonusDes().at(0).desHouse, "Workshop");
  EXPECT_EQ(ConstHouse::dictHousesBonusDes().at(6).desHouse, "Town hall");
  EXPECT_EQ(ConstHouse::dictHousesBonusDes().at(6).desSuffixValue, "");
}

// What the panel offers for the balances in hand: gold x crystals x level x island.
TEST(HouseOffer, PurchaseDecision) {
  // A balance equal to the price is enough and one unit less is not: at level 4, 40000 gold buys
  // and 39 of 40 crystals do not. Gold and crystals are judged apart, so one button can be open
  // while the other is shut. At the top level both prices are 0 and both answers false, whatever
  // the balances.
  struct Case {
    int kind, level, island, gold, crystal;
    bool top;
    int price, priceCrystal;
    bool canGold, canCrystal;
  } cases[] = {
      {0, 0, 0, 2000, 2, false, 2000, 2, true, true},
      {0, 0, 0, 1999, 1, false, 2000, 2, false, false},
      {kBoat, 0, 0, 100, 0, false, 100, 1, true, false},
      {kHall, 0, 0, 4, 5, false, 5, 5, false, true},
      {2, 4, 0, 40000, 39, false, 40000, 40, true, false},
      {2, 5, 0, 1000000, 1000, true, 0, 0, false, false},   // island 0 is complete at 5
      {2, 5, 1, 50000, 50, false, 50000, 50, true, true},   // island 1 goes on from 5
      {2, 9, 1, 89999, 90, false, 90000, 90, false, true},
      {2, 10, 1, 1000000, 1000, true, 0, 0, false, false},
      {kFence, 0, 2, 100000, 99, false, 100000, 100, true, false},
      {kFence, 4, 2, 140000, 140, false, 140000, 140, true, true},
      {kFence, 5, 2, 1000000, 1000, true, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    const HouseOffer o = HouseOffer::For(c.kind, c.level, c.island, c.gold, c.crystal);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " island " << c.island);
    EXPECT_EQ(o.topLevel, c.top);
    EXPECT_EQ(o.price, c.price);
    EXPECT_EQ(o.priceCrystal, c.priceCrystal);
    EXPECT_EQ(o.canGold, c.canGold);
    EXPECT_EQ(o.canCrystal, c.canCrystal);
  }
}

TEST(HomeCity, EveryResetHandsBackLevelZeroHouses) {
  DataGame g;
  g.ResetData();
  // The record is changed through its pointer between two resets. If a reset handed out the same
  // records as the defaults, the level 4 and the ruin would come back with the second one; the
  // last loop checks the defaults themselves.
  g.dictWorld[0].at(2)->level = 4;
  g.dictWorld[0].at(2)->onDestroyed = true;
  g.ResetData();
  for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(*g.dictWorld[0].at(kind), SetHouse{}) << kind;
  for (const auto& [kind, house] : World::dictHousesWorld00()) EXPECT_EQ(*house, SetHouse{}) << kind;
}

TEST(HomeCity, SavedLevelsOutsideTheArtAreClamped) {
  // The process id keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("tarvelle-world-clamp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  // The game data must exist before EnableApp, which writes the loaded houses into it.
  DataGame::inst = std::make_unique<DataGame>();
  DataGame::inst->Setup();
  SaveWorld00 out;
  // One value above the range, one below and one inside it: 42 becomes 10, -3 becomes 0 and 7
  // stays.
  out.dictHousesWorld00[0].level = 42;
  out.dictHousesWorld00[1].level = -3;
  out.dictHousesWorld00[2].level = 7;
  ASSERT_TRUE(HelperSaving::Save(out, "SaveWorld00"));
  // A second, fresh object does the loading, so the levels checked below can only have come
  // through the saved file.
  SaveWorld00 in;
  in.EnableApp();
  EXPECT_EQ(DataGame::inst->dictWorld[0].at(0)->level, 10);
  EXPECT_EQ(DataGame::inst->dictWorld[0].at(1)->level, 0);
  EXPECT_EQ(DataGame::inst->dictWorld[0].at(2)->level, 7);
  std::filesystem::remove_all(dir);
}

// ---- the build panel ---------------------------------------------------------------

TEST_F(IslandScene, BuyingWithGoldPaysFromBookedGoldAndRaisesHouseAndCity) {
  Load("LayerGame");
  // Level 0 shows picture 0, the place before anything is built.
  EXPECT_EQ(ShownLevels(0), (std::vector<int>{0}));
  TapHouse(0);
  Seconds(0.7f);
  EXPECT_EQ(LiveLayer(), "UI_Bilding");
  // The test holds the panel's record itself through the locked pointer, so it can still look at
  // the record after the panel object inside it has been released.
  auto panel = ActorHouseAI::openPanel.lock();
  ASSERT_TRUE(panel && panel->panel);
  EXPECT_EQ(panel->price, 2000);
  EXPECT_EQ(panel->panel->Position().y, 960.0f) << "settled at the centre";
  ASSERT_TRUE(Press(panel->gold.Get()));
  Seconds(0.2f);
  // Paid and built at once: a screen switch now (which clears pending gold) changes nothing.
  EXPECT_EQ(DataSaveGame::inst->valueGold, 998000);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  EXPECT_EQ(Home(0).level, 1);
  EXPECT_EQ(DataSaveGame::inst->numCityLevel, 1);
  EXPECT_TRUE(HasEvent("custom_game_level_1"));
  // Both buttons are shut as soon as the purchase is made, so a second press during the slide-out
  // can neither pay again nor cancel.
  EXPECT_FALSE(panel->gold->interactable());
  EXPECT_FALSE(panel->cancel->interactable());
  DataSaveSlotMachine::inst->valueTempGold = 0;
  Seconds(2.0f);
  EXPECT_EQ(DataSaveGame::inst->valueGold, 998000);
  EXPECT_FALSE(panel->panel) << "released after the slide-out";
  EXPECT_EQ(LiveLayer(), "LayerGame");
  EXPECT_EQ(ShownLevels(0), (std::vector<int>{1}));
  engine::Vec3 s = House(0)->gameObject->transform.localScale;
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.y, 1.0f);
}

TEST_F(IslandScene, ThePressTestsTheBalancesAgain) {
  DataSaveGame::inst->valueGold = 2000;
  Load("LayerGame");
  TapHouse(0);
  Seconds(0.7f);
  auto panel = ActorHouseAI::openPanel.lock();
  ASSERT_TRUE(panel);
  // Opened with exactly the price of 2000 in hand, so the button starts out open, and it is the
  // press itself that has to notice the loss.
  ASSERT_TRUE(panel->gold->interactable());
  // An offline raid takes gold while the panel stands open.
  DataSaveGame::inst->valueGold = 1500;
  ASSERT_TRUE(Press(panel->gold.Get()));
  Seconds(1.0f);
  EXPECT_EQ(DataSaveGame::inst->valueGold, 1500);
  EXPECT_EQ(Home(0).level, 0);
  // A refused press also brings the button up to date with the balance.
  EXPECT_FALSE(panel->gold->interactable());
  EXPECT_TRUE(panel->panel) << "the panel stays for another choice";
  // Crystals still buy it.
  ASSERT_TRUE(Press(panel->crystal.Get()));
  Seconds(0.3f);
  // The first level costs 2 crystals, so the fixture's 30 become 28.
  EXPECT_EQ(SaveNewC_static::crystal, 28);
  EXPECT_EQ(Home(0).level, 1);
  EXPECT_TRUE(HasEvent("custom_crystal_bought_something"));
  // Crystals lost meanwhile are tested the same way.
  Seconds(2.0f);
  TapHouse(0);
  Seconds(0.7f);
  panel = ActorHouseAI::openPanel.lock();
  ASSERT_TRUE(panel && panel->crystal->interactable());
  // The next level costs 10 crystals: 28 opened the button, and the 3 left now must stop the
  // purchase without being spent.
  SaveNewC_static::crystal = 3;
  ASSERT_TRUE(Press(panel->crystal.Get()));
  Seconds(1.0f);
  EXPECT_EQ(SaveNewC_static::crystal, 3);
  EXPECT_EQ(Home(0).level, 1);
}

TEST_F(IslandScene, ButtonsFollowTheBalancesWhenThePanelOpens) {
  // One short on each side: the boat's first level costs 100 gold or 1 crystal.
  DataSaveGame::inst->valueGold = 99;
  SaveNewC_static::crystal = 0;
  Load("LayerGame");
  TapHouse(kBoat);
  Seconds(0.7f);
  auto panel = ActorHouseAI::openPanel.lock();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->price, 100);
  EXPECT_FALSE(panel->gold->interactable());
  EXPECT_FALSE(panel->crystal->interactable());
  EXPECT_TRUE(Press(panel->cancel.Get()));
  Seconds(1.0f);
  EXPECT_FALSE(panel->panel);
  EXPECT_EQ(LiveLayer(), "LayerGame");
  EXPECT_EQ(DataSaveGame::inst->valueGold, 99);
}

TEST_F(IslandScene, ATapOnAnotherInputLayerOpensNothing) {
  Load("LayerGame");
  // Set after the scene is loaded, so that the tooltip layer is the live one when the house is
  // tapped.
  SetLayer("LayerTooltip");
  TapHouse(0);
  Seconds(0.7f);
  EXPECT_FALSE(ActorHouseAI::openPanel.lock());
  EXPECT_EQ(LiveLayer(), "LayerTooltip");
}

// The final panel counts the completed group of five on every island.
TEST_F(IslandScene, FinalPanelShowsTheLevelOnEveryIsland) {
  // The picture shows the level within the current group of five, so level 10 on island 1 reads 5
  // just as level 5 does on the other two. The third island has its own scene and a panel prefab
  // of its own.
  struct Case {
    int island, level;
    const char* scene;
  } cases[] = {{0, 5, "LayerGame"}, {1, 10, "LayerGame"}, {2, 5, "Location03_Inferno"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.island);
    DataSaveIslands::inst->CurIslands(c.island);
    Home(2).level = c.level;
    Load(c.scene);
    SetLayer("LayerGame");
    TapHouse(2);
    Seconds(0.3f);
    engine::GameObject* panel = ActorHouseAI::openFinalPanel.Get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->name, c.island == 2 ? "UI_BildingPanelNew_Final_Location03_Inferno" : "UI_BildingPanelNew_Final");
    auto* go = panel->GetComponentInChildren<MonoGo>(true);
    engine::GameObject* picture = go->goList2[0].Get();
    EXPECT_EQ(picture->GetComponent<MonoTxt>()->numParam[0]->text, "5");
    EXPECT_EQ(Shown(picture->GetComponent<MonoGo>()->goList).size(), 5u);
    // The first entry of goList is the closing button; the panel must be gone and the island's
    // layer live again before the scene is unloaded for the next case.
    EXPECT_TRUE(Press(go->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>()));
    Seconds(0.3f);
    EXPECT_FALSE(ActorHouseAI::openFinalPanel);
    EXPECT_EQ(LiveLayer(), "LayerGame");
    engine::SceneManager::Get().UnloadNow(c.scene);
  }
}

TEST_F(IslandScene, BuildPanelPicturesCountTheLevelWithinItsGroup) {
  // The upper picture shows the level to be bought, the lower one the level owned, both counted
  // within the group of five. Level 9 on island 1 is 4 in its group, so they read 5 and 4; level 5
  // starts the group again with 1 and 0.
  struct Case {
    int island, level;
    std::string up, down;
  } cases[] = {{0, 0, "1", "0"}, {0, 4, "5", "4"}, {1, 5, "1", "0"}, {1, 9, "5", "4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.island << "/" << c.level);
    DataSaveIslands::inst->CurIslands(c.island);
    Home(4).level = c.level;
    Load("LayerGame");
    SetLayer("LayerGame");
    TapHouse(4);
    Seconds(0.7f);
    auto panel = ActorHouseAI::openPanel.lock();
    ASSERT_TRUE(panel);
    auto* go = panel->panel->GetComponentInChildren<MonoGo>(true);
    EXPECT_EQ(go->goList2[0]->GetComponent<MonoTxt>()->numParam[0]->text, c.up);
    EXPECT_EQ(go->goList2[1]->GetComponent<MonoTxt>()->numParam[0]->text, c.down);
    engine::SceneManager::Get().UnloadNow("LayerGame");
    Frames(1);
  }
}

// ---- coming back -----------------------------------------------------------------------

// The island is made again at every return from another screen: what one visit
// makes (entities, routines, the house buttons' registry entries) goes with it,
// however often the player comes back.
TEST_F(IslandScene, VisitingTheIslandAgainAndAgainKeepsNothingOfThePastVisits) {
  struct Case {
    std::string scene;
    int island, visits;
  } cases[] = {{"LayerGame", 0, 2}, {"LayerGame", 0, 12}, {"LayerGame", 1, 12}, {"Location03_Inferno", 2, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scene << " on island " << c.island << ", " << c.visits << " visits");
    DataSaveIslands::inst->CurIslands(c.island);
    auto visit = [&] {
      Load(c.scene);
      Seconds(0.5f);
      engine::SceneManager::Get().UnloadNow(c.scene);
      // Two frames run after the unload, so that cleanup left to a later frame is not counted as
      // something kept.
      Frames(2);
    };
    // The first visit is made before anything is counted, so things created once and then kept are
    // part of the baseline. Only growth from one visit to the next fails: one entity left behind
    // by each visit would show as 11 too many after 12 visits.
    visit();
    const size_t entities = engine::World::Get().AliveCount();
    // These routines belong to the root's layer, which outlives the island scene, so unloading the
    // scene alone would not end them.
    const size_t routines = root->layer->Routines().Count();
    const size_t buttons = IDentity::listButton.Entries();
    for (int i = 1; i < c.visits; ++i) visit();
    EXPECT_EQ(engine::World::Get().AliveCount(), entities);
    EXPECT_EQ(root->layer->Routines().Count(), routines);
    EXPECT_EQ(IDentity::listButton.Entries(), buttons) << "a gone house's button is not held on to";
  }
}

// ---- level art -----------------------------------------------------------------------

TEST_F(IslandScene, LevelArtStacksOneToFiveAndReplacesThemFromSix) {
  // Up to level 5 the pictures from 1 on are shown together, so level 3 shows 1, 2 and 3. From
  // level 6 the first five are hidden and the stack starts again at 6, so level 8 shows 6, 7 and
  // 8.
  struct Case {
    int kind, level, island;
    std::vector<int> shown;
  } cases[] = {
      {0, 0, 0, {0}},          {0, 1, 0, {1}},          {0, 3, 0, {1, 2, 3}},    {0, 5, 0, {1, 2, 3, 4, 5}},
      {0, 6, 1, {6}},          {0, 8, 1, {6, 7, 8}},    {0, 10, 1, {6, 7, 8, 9, 10}}, {kFence, 9, 1, {6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.level);
    DataSaveIslands::inst->CurIslands(c.island);
    Home(c.kind).level = c.level;
    Load("LayerGame");
    EXPECT_EQ(ShownLevels(c.kind), c.shown);
    if (c.kind == kFence && c.level >= 9) {
      // The second list is indexed by level, so entry 6 is the art of level six. It stays visible
      // at level 9, but its parts have to be hidden.
      auto* six = House(kFence)->monoGo->goList2[6]->GetComponent<MonoGo>();
      ASSERT_NE(six, nullptr);
      ASSERT_FALSE(six->goList.empty());
      for (auto& part : six->goList) EXPECT_FALSE(part->ActiveSelf()) << "the wooden gate gives way to stone";
    }
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

TEST_F(IslandScene, TheThirdIslandStartsTheCityAgainButKeepsTheBoat) {
  DataSaveIslands::inst->CurIslands(2);
  // Seven houses at level 10 give the city level of 70 set below. Loading the third island resets
  // the houses, the boat to 1 and the rest to 0, while the city level has to survive that reset.
  for (int kind = 0; kind <= 6; ++kind) Home(kind).level = 10;
  DataSaveGame::inst->numCityLevel = 70;
  Load("Location03_Inferno");
  for (int kind = 0; kind <= 6; ++kind) {
    EXPECT_EQ(Home(kind).level, kind == kBoat ? 1 : 0) << kind;
    EXPECT_EQ(ShownLevels(kind), (std::vector<int>{kind == kBoat ? 1 : 0})) << kind;
  }
  EXPECT_EQ(DataSaveGame::inst->numCityLevel, 70);
}

// ---- ruins --------------------------------------------------------------------------

TEST_F(IslandScene, RuinsBurnUntilRepairedAndAHouseNotBuiltNeverBurns) {
  // The last value of an entry is the house kind, and a middle value of -1 marks a raid that the
  // shield stopped. Three entries therefore leave a single fire: the fence has level 0 and the
  // workshop was defended.
  DataSaveShield::inst->defenses = {{10, 500, kHall}, {10, 300, kFence}, {10, -1, 0}};
  Home(kHall).level = 3;
  Home(kFence).level = 0;
  Home(0).level = 2;
  Load("LayerGame");
  Seconds(0.5f);
  EXPECT_TRUE(Home(kHall).onDestroyed);
  EXPECT_FALSE(Home(kFence).onDestroyed) << "level 0";
  EXPECT_FALSE(Home(0).onDestroyed) << "the shield blocked that one";
  // A ruin replaces the level art completely; its picture is the first entry of goList.
  EXPECT_TRUE(ShownLevels(kHall).empty());
  EXPECT_TRUE(House(kHall)->monoGo->goList[0]->ActiveSelf());
  EXPECT_EQ(Count<MonoAnimBurningBuilding>(), 1);
  // A tap on the ruin asks for the repair window, never the build panel.
  TapHouse(kHall);
  ASSERT_TRUE(Press(House(kHall)->monoButton.Get()));
  Seconds(0.5f);
  EXPECT_FALSE(ActorHouseAI::openPanel.lock());
  // A resume reads the city again: new records, this one repaired.
  DataGame::inst->dictWorld[0][kHall] = std::make_shared<SetHouse>(SetHouse{3, 0, false, 0});
  // The old record was replaced, not edited, so the house has to look its record up again. One
  // that kept the first pointer would go on burning here.
  Seconds(1.5f);
  EXPECT_FALSE(House(kHall)->monoGo->goList[0]->ActiveSelf());
  EXPECT_EQ(Count<MonoAnimBurningBuilding>(), 0);
  EXPECT_EQ(ShownLevels(kHall), (std::vector<int>{1, 2, 3}));
  TapHouse(kHall);
  Seconds(0.7f);
  EXPECT_TRUE(ActorHouseAI::openPanel.lock()) << "built again once repaired";
}

TEST_F(IslandScene, ABuiltHouseRuinedLaterBurnsAndAReadRecordIsFollowed) {
  Home(5).level = 2;
  Load("LayerGame");
  // The city is read again (new records), then the raid result arrives.
  DataGame::inst->dictWorld[0][5] = std::make_shared<SetHouse>(SetHouse{2, 0, false, 0});
  // The house runs on the new record for a while before the ruin is set on it. A house still
  // watching the record from the load would never see the change.
  Seconds(0.3f);
  Home(5).onDestroyed = true;
  Seconds(0.5f);
  EXPECT_TRUE(House(5)->monoGo->goList[0]->ActiveSelf());
  EXPECT_EQ(Count<MonoAnimBurningBuilding>(), 1);
}

// ---- animations ------------------------------------------------------------------------

TEST_F(IslandScene, ConstructionWithoutAHouseDrawsDescendingCloudsAndEnds) {
  engine::Scene& s = Load("LayerGame");
  engine::GameObject* c = db::Create(db::animConstructionBuilding(), s.layer.get(), {500, 500, 0});
  ASSERT_NE(c, nullptr);
  auto* anim = c->GetComponent<AnimConstructionBuilding>();
  // The animation is given its own entity from outside, before the first frame runs. No house is
  // attached in this test, so it has to play and end without one.
  anim->self = engine::EntityOf(c);
  Frames(3);
  // The order counter drops by one for each cloud, and the three frames played so far still hold
  // only the four clouds of the first one.
  EXPECT_EQ(anim->NextOrder(), AnimConstructionBuilding::kFirstOrder - 4) << "four clouds in the first frame";
  std::vector<int> orders;
  int first = 0;
  s.ForEachObject([&](engine::GameObject& o) {
    // The walk can also meet objects already marked as destroyed, so they are left out of the
    // count.
    if (o.name != "construction_cloud" || o.Destroyed()) return;
    std::vector<engine::Sprite*> sprites;
    o.GetComponentsInChildren(sprites);
    for (auto* sp : sprites)
      if (sp->enabled) orders.push_back(sp->order);
    ++first;
  });
  ASSERT_EQ(first, 4);
  EXPECT_EQ(orders, (std::vector<int>{AnimConstructionBuilding::ScreenOrder(10000), AnimConstructionBuilding::ScreenOrder(9999),
                                       AnimConstructionBuilding::ScreenOrder(9998), AnimConstructionBuilding::ScreenOrder(9997)}));
  // Brackets the length of the animation: it is still there after three frames and 0.75 s, and
  // gone 0.1 s later.
  Seconds(0.75f);
  EXPECT_TRUE(Named("AnimConstructionBuilding") != nullptr);
  Seconds(0.1f);
  EXPECT_EQ(Named("AnimConstructionBuilding"), nullptr);
  EXPECT_EQ(Home(0).level, 0) << "no house changed";
}

TEST_F(IslandScene, TheHouseUnderConstructionEndsAtFullSize) {
  engine::Scene& s = Load("LayerGame");
  ActorHouse* h = House(0);
  // Starts at half size on purpose: the animation must end at full size, not at the size it found.
  h->gameObject->transform.localScale = {0.5f, 0.5f, 1};
  int midpoints = 0;
  engine::GameObject* c = db::Create(db::animConstructionBuilding(), s.layer.get(), h->gameObject->Position());
  auto* anim = c->GetComponent<AnimConstructionBuilding>();
  anim->self = engine::EntityOf(c);
  anim->actorOut = h;
  anim->action = [&] {
    ++midpoints;
    // The callback comes when the house has shrunk to nothing, so art exchanged there changes out
    // of sight.
    EXPECT_EQ(h->gameObject->transform.localScale.x, 0.0f);
  };
  Seconds(1.0f);
  EXPECT_EQ(midpoints, 1);
  EXPECT_EQ(h->gameObject->transform.localScale.x, 1.0f);
  EXPECT_EQ(h->gameObject->transform.localScale.y, 1.0f);
  // Only x and y grow back to full size; z, set to 1 above, ends at 0.
  EXPECT_EQ(h->gameObject->transform.localScale.z, 0.0f);
}

TEST_F(IslandScene, AFenceUpgradePlaysThreeConstructions) {
  Load("LayerGame");
  TapHouse(kFence);
  Seconds(0.7f);
  ASSERT_TRUE(Press(ActorHouseAI::openPanel.lock()->gold.Get()));
  int most = 0;
  for (int i = 0; i < 90; ++i) {  // press, 0.3 s, slide-out, construction
    Frame();
    // The constructions are short-lived, so the count is taken in every frame and the highest one
    // kept; a single look could miss the moment when all three are running.
    most = std::max(most, Count<AnimConstructionBuilding>());
  }
  EXPECT_EQ(most, 3);
  Seconds(1.0f);
  EXPECT_EQ(Count<AnimConstructionBuilding>(), 0);
  // Three animations still mean one purchase, so the fence has gone up by one level only.
  EXPECT_EQ(ShownLevels(kFence), (std::vector<int>{1}));
}

TEST_F(IslandScene, FireRisesTwoParticlesAtATime) {
  engine::Scene& s = Load("LayerGame");
  engine::GameObject* fire = engine::SceneManager::Get().Instantiate("AnimBurningBuilding", s.layer.get(), {500, 900, 0});
  ASSERT_NE(fire, nullptr);
  Seconds(1.0f);  // bursts at 0, 0.22, 0.44, 0.66 and 0.88 s
  int particles = 0;
  s.ForEachObject([&](engine::GameObject& o) { particles += o.name == "fire_particle" && !o.Destroyed(); });
  // Five bursts of two particles; the next burst would come at 1.10 s.
  EXPECT_EQ(particles, 10);
  engine::SceneManager::Get().Destroy(fire);
  // With the fire still there, bursts at 1.10 and 1.32 s would raise the count to 14. Staying at
  // 10 shows that no new particles come and that those already made do not go with the fire.
  Seconds(0.5f);
  int after = 0;
  s.ForEachObject([&](engine::GameObject& o) { after += o.name == "fire_particle" && !o.Destroyed(); });
  EXPECT_EQ(after, 10) << "particles in the air finish their curves";
}

TEST_F(IslandScene, PanelSlidesDownBouncesAndSettles) {
  engine::Scene& s = Load("LayerGame");
  engine::GameObject* p = engine::SceneManager::Get().Instantiate("UI_BildingPanelNew", s.layer.get(), {540, 2598, 0});
  auto* anim = p->GetComponent<AnimBunnerBilding>();
  int done = 0;
  // The entity and the callback are handed over before the first frame, as the panel is made
  // directly here and not by tapping a house.
  anim->entSelf = engine::EntityOf(p);
  anim->action = [&] { ++done; };
  float highest = 0;
  bool belowFirst = false;
  for (int i = 0; i < 60; ++i) {
    Frame();
    const float y = p->Position().y;
    // The height is recorded only once the panel has come down to its resting place. Otherwise the
    // starting height of 2598 would be the highest value and hide the bounce, which reaches about
    // 110 units above 960.
    if (y <= 961) belowFirst = true;
    if (belowFirst) highest = std::max(highest, y);
  }
  EXPECT_EQ(done, 1);
  // Compared exactly: the panel has to stop on 960 itself, not merely close to it, when the bounce
  // is over.
  EXPECT_EQ(p->Position().y, 960.0f);
  EXPECT_NEAR(highest, 1070.0f, 1.0f) << "the bounce";
}
