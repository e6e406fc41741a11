// The island controller: when the tablet shows, where its OK leads, and the
// trip's steps, each wait bounded and each step safe to run again.
#include <gtest/gtest.h>

#include "engine/animation.h"
#include "island_fixture.h"

namespace {

// Keys count up from 0 in the order of the levels, so {5, 4} gives house 0 at level 5 and house 1
// at level 4. An empty list gives an empty map.
HouseMap City(std::vector<int> levels) {
  HouseMap m;
  for (size_t k = 0; k < levels.size(); ++k) m[static_cast<int>(k)] = std::make_shared<SetHouse>(SetHouse{levels[k], 0, false, 0});
  return m;
}

}  // namespace

// Seven houses need 5 on island 0 and 10 on island 1. One house a single level short keeps the
// city open, and so does a map with no houses at all.
TEST(IslandTrip, TheCityIsCompleteWhenEveryHouseStandsAtTheIslandsLevel) {
  struct Case {
    std::vector<int> levels;
    int island;
    bool complete;
  } cases[] = {
      {{5, 5, 5, 5, 5, 5, 5}, 0, true},     {{5, 5, 5, 5, 5, 5, 4}, 0, false},
      {{5, 5, 5, 5, 5, 5, 5}, 1, false},    {{10, 10, 10, 10, 10, 10, 10}, 1, true},
      {{10, 10, 10, 10, 10, 10, 9}, 1, false}, {{5, 5, 5, 5, 5, 5, 5}, 2, false},
      {{18, 18, 18, 18, 18, 18, 18}, 2, true},  // never reached: the third island sells up to 5
      {{}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IslandTrip::CityComplete(City(c.levels), c.island), c.complete) << c.island;
  // Leaving island 0 starts the trip at step 1, leaving island 1 starts it at 103; the two scene
  // tests below meet the same numbers in the save.
  EXPECT_EQ(IslandTrip::StepAfterTablet(0, 0), 1);
  EXPECT_EQ(IslandTrip::StepAfterTablet(1, 0), 103);
}

class TripScene : public IslandScene {
 protected:
  // The object's name is what StopController looks up, so the two must stay the same.
  void StartController() {
    engine::SceneManager::Get().CreateObject(
        {{"name", "ControllerIslands"}, {"components", {{{"type", "ActorControllerIslands"}}}}}, *root, nullptr);
  }
  // Does nothing but run a frame when no controller is there. That frame also separates the end of
  // one controller from the start of the next.
  void StopController() {
    if (engine::GameObject* c = Named("ControllerIslands")) engine::SceneManager::Get().Destroy(c);
    Frames(1);
  }
  // Kinds 0 to 6 are the seven houses that decide whether the city is complete.
  static void AllAt(int level) {
    for (int kind = 0; kind <= 6; ++kind) Home(kind).level = level;
  }
  static DataSaveIslands& Trip() { return *DataSaveIslands::inst; }
};

TEST_F(TripScene, TheTabletShowsAfterTheSeventhHouseAndItsOkStartsTheTrip) {
  AllAt(5);
  // One level short: the two seconds after the start must pass without a tablet.
  Home(6).level = 4;
  Load("LayerGame");
  StartController();
  Seconds(2.0f);
  EXPECT_FALSE(ActorControllerIslands::tablet);
  Home(6).level = 5;
  Seconds(0.5f);
  EXPECT_FALSE(ActorControllerIslands::tablet);
  EXPECT_EQ(LiveLayer(), "MoveToNewIsland") << "the touches go to the trip at once";
  // At most 30 more frames, so a tablet that never shows fails the assertion below instead of
  // hanging the test.
  for (int i = 0; i < 30 && !ActorControllerIslands::tablet; ++i) Frame();
  ASSERT_TRUE(ActorControllerIslands::tablet);
  EXPECT_TRUE(engine::World::Get().IsAlive(IDentity::entUI_Win));
  EXPECT_FALSE(Press("tabletOk")) << "not before the tablet has grown";
  Seconds(0.3f);
  ASSERT_TRUE(Press("tabletOk"));
  Seconds(0.3f);
  EXPECT_FALSE(ActorControllerIslands::tablet);
  EXPECT_TRUE(IDentity::entUI_Win.Empty());
  EXPECT_EQ(Trip().stepToNewIsland, 1);
}

TEST_F(TripScene, OnIslandOneTheTabletLeadsToTheThirdIsland) {
  Trip().CurIslands(1);
  AllAt(10);
  Load("LayerGame");
  StartController();
  Seconds(1.5f);
  ASSERT_TRUE(Press("tabletOk"));
  Frames(1);
  // The next step switches at once: 103 is passed on the way to 104.
  Seconds(0.3f);
  EXPECT_EQ(Trip().stepToNewIsland, 104);
  EXPECT_EQ(Trip().CurIslands(), 2);
  EXPECT_EQ(switches, (std::vector<std::string>{"Location03_Inferno"}));
  Seconds(1.0f);
  EXPECT_EQ(LiveLayer(), "LayerGame") << "the pin ends on the third island";
}

TEST_F(TripScene, NoTabletOnTheThirdIsland) {
  // Island 2 with step 104 is how the previous test ends. Seven houses at 5 do not complete this
  // island, so three seconds bring no tablet.
  Trip().CurIslands(2);
  Trip().stepToNewIsland = 104;
  AllAt(5);
  Load("Location03_Inferno");
  StartController();
  Seconds(3.0f);
  EXPECT_FALSE(ActorControllerIslands::tablet);
  EXPECT_EQ(LiveLayer(), "LayerGame");
}

TEST_F(TripScene, TheBoatLeavesFromASavedFirstStep) {
  Trip().stepToNewIsland = 1;
  AllAt(5);
  Load("LayerGame");
  // Loaded by hand so that its unloading by the first step can be seen below.
  engine::SceneManager::Get().LoadNow("LayerTileMap");
  StartController();
  Seconds(1.0f);
  EXPECT_FALSE(ActorControllerIslands::tablet) << "no tablet again";
  EXPECT_FALSE(engine::SceneManager::Get().IsLoaded("LayerTileMap"));
  Seconds(0.3f);
  EXPECT_EQ(House(TagHouse::HouseBoat)->gameObject->GetComponent<engine::Animator>()->CurrentState(), "AnimBoatToNewIsland");
  Seconds(1.2f);
  EXPECT_EQ(Trip().stepToNewIsland, 2);
}

// The map never opens here (no app to switch screens): the trip waits only so
// long, still arrives on island 1, and frees the touches.
TEST_F(TripScene, AMapThatNeverOpensStillEndsTheTripOnIslandOneAndOnlyOnce) {
  Trip().stepToNewIsland = 2;
  AllAt(5);
  Load("LayerGame");
  StartController();
  // The map wait uses up kLoadBound; the five seconds on top leave time for the remaining steps.
  Seconds(IslandTrip::kLoadBound + 5.0f);
  EXPECT_EQ(switches, (std::vector<std::string>{"LayerMap", "LayerGame"}));
  EXPECT_EQ(Trip().CurIslands(), 1);
  EXPECT_EQ(Trip().stepToNewIsland, 0);
  EXPECT_EQ(LiveLayer(), "LayerGame");
  EXPECT_TRUE(engine::SceneManager::Get().IsLoaded("LayerTileMap"));
  for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(Home(kind).level, 5) << "island 1 goes on from 5";

  // A save taken mid-trip on island 1 with step 2: the next start runs the step again.
  StopController();
  // The island is already 1 here. Running step 2 again must leave it there; a step that simply
  // added one would end on 2.
  Trip().stepToNewIsland = 2;
  StartController();
  Seconds(IslandTrip::kLoadBound + 5.0f);
  EXPECT_EQ(Trip().CurIslands(), 1) << "never a second island further";
  EXPECT_EQ(Trip().stepToNewIsland, 0);
}
