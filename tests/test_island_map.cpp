// The map of islands: drag bounds and gates, the markers' way home, enemy
// cities and the raid start, centring, the glide and the clouds.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <set>

#include "island_fixture.h"
#include "islands/city.h"
#include "islands/enemy_roster.h"
#include "islands/save_enemy.h"
#include "online/online_records.h"
#include "slots/slot_records.h"

namespace {

// Each test calls this after Load("LayerMap"), since it reaches the background through the shared
// actorMap_type_mapBack pointer.
engine::GameObject* Background() { return IDentity::actorMap_type_mapBack->gameObject; }
// The height as Position() gives it: islands hang under the background, so it changes when only
// the background is moved.
float IslandY(int id) { return engine::ObjectOf(DataIslands::inst->dictIslands.at(id))->Position().y; }

}  // namespace

TEST(MapDrag, StepsFollowAFifthOfTheFingerAndStayInTheBand) {
  // Held 100 below the start: ten steps of 20 each.
  float y = 0;
  // Each result is fed back in as the next background height, while finger and start stay fixed.
  // The finger is 100 below its start, so every call takes off 20, and ten calls reach -200.
  for (int i = 0; i < 10; ++i) y = BehaviourActorMap_move::StepHeight(y, 500, 400);
  EXPECT_FLOAT_EQ(y, -200);
  // The step is a fifth of finger minus start, then the sum is held in the band. 2480 + 40 would
  // be 2520 and stops at 2490; -1000 - 100 would be -1100 and stops at -1038.822. A finger back at
  // its start gives no step.
  struct Case {
    float background, start, finger, expected;
  } cases[] = {
      {0, 500, 600, 20},                 // the finger above its start: up
      {2480, 0, 200, 2490},              // stops at the upper bound
      {-1000, 0, -500, -1038.822f},      // and at the lower one
      {-1038.822f, 0, 0, -1038.822f},
      {100, 300, 300, 100},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(BehaviourActorMap_move::StepHeight(c.background, c.start, c.finger), c.expected);
  // The setter holds its value in range too: 9999 reads back as minInvertMapPosY, which is the
  // upper limit here in spite of its name.
  ConstMap::CurMapPosY(9999);
  EXPECT_FLOAT_EQ(ConstMap::CurMapPosY(), ConstMap::minInvertMapPosY);
}

TEST(MapCities, GoldIsSplitIntoAHalfAQuarterTwoSmallSharesAndTheRest) {
  RandomGenerator rng;
  rng.state = 99;
  // The total of 1 covers rounding. Half of it is 0.5, which RoundHalfEven turns into 0, yet the
  // six shares must still add up to 1.
  for (int32_t coins : {3600, 5400, 18000, 1}) {
    int32_t rest = -1;
    std::vector<int32_t> shares = ActorCitySetting::SplitGold(coins, 6, rng, rest);
    ASSERT_EQ(shares.size(), 6u);
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), 0), coins);
    std::vector<int32_t> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    // The title names five shares for six houses, so one house is left with 0.
    EXPECT_EQ(sorted[0], 0);
    EXPECT_NE(std::find(shares.begin(), shares.end(), RoundHalfEven(coins * 0.5)), shares.end());
    EXPECT_NE(std::find(shares.begin(), shares.end(), rest), shares.end());
  }
  int32_t rest = 0;
  // Sorted, the shares of 3600 are 0, the two small ones, the rest, 900 and 1800.
  std::vector<int32_t> row1 = ActorCitySetting::SplitGold(3600, 6, rng, rest);
  std::sort(row1.begin(), row1.end());
  EXPECT_EQ(row1[0], 0);
  EXPECT_LE(row1[1], 90);
  EXPECT_LE(row1[2], 90);
  // After 1800 and 900 are gone, 900 is left for the two small shares and the rest. A rest of at
  // least 729 means the small ones take at most 171 together, though each alone may reach 90.
  EXPECT_GE(rest, 729);
  EXPECT_NE(std::find(row1.begin(), row1.end(), 1800), row1.end());
  EXPECT_NE(std::find(row1.begin(), row1.end(), 900), row1.end());
}

// Which house holds which share is random: every order of the six shares comes
// up over many raids, the rest's place included, and every order keeps the sum.
TEST(MapCities, EveryOrderOfTheSharesIsReachable) {
  std::set<std::vector<int>> orders;
  std::array<int, 6> restAt{};
  RandomGenerator rng;
  // Six different shares have 6! = 720 orders, and the loop ends as soon as all have been seen.
  // The seeds are a fixed sequence, so a run gives the same result each time; 60000 is only the
  // cap.
  for (uint32_t seed = 1; seed <= 60000 && orders.size() < 720; ++seed) {
    rng.state = RandomGenerator::Step(seed);  // as start-up seeds the shared generator
    int32_t rest = 0;
    const std::vector<int32_t> shares = ActorCitySetting::SplitGold(18000, 6, rng, rest);
    ASSERT_EQ(std::accumulate(shares.begin(), shares.end(), 0), 18000);
    std::vector<int32_t> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    // Equal shares would get the same rank from lower_bound, and such a list with a repeated rank
    // would count towards the 720 without being an order of six.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;  // a tie has no one order
    // For example, shares 9000, 0, 4500, 100, 200, 4200 give the ranks 5, 0, 4, 1, 2, 3.
    std::vector<int> order;  // the rank of the share each house holds
    for (int32_t v : shares)
      order.push_back(static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin()));
    orders.insert(order);
    // With ties skipped, the rest's value stands at exactly one house, so find gives its true
    // place. This relies on the rest being one of the shares; otherwise the index would be 6, past
    // the end of restAt.
    restAt[static_cast<size_t>(std::find(shares.begin(), shares.end(), rest) - shares.begin())] += 1;
  }
  EXPECT_EQ(orders.size(), 720u);
  for (size_t k = 0; k < restAt.size(); ++k) EXPECT_GT(restAt[k], 0) << "the rest at house " << k;
}

TEST(MapCities, ACityWithNoGoldSplitsNothing) {
  RandomGenerator rng;
  rng.state = 7;
  // Starting from -1 shows that the split writes the rest even when there is nothing to share.
  int32_t rest = -1;
  EXPECT_EQ(ActorCitySetting::SplitGold(0, 6, rng, rest), (std::vector<int32_t>(6, 0)));
  EXPECT_EQ(rest, 0);
}

// Reaches the map's tap targets by their scene names, home0 to home2 for the islands and city0 to
// city9 for the enemy cities. The scene must be loaded first.
class MapScene : public IslandScene {
 protected:
  MonoMouseOnTriggerEnterButton* Home(int island) {
    return Named("home" + std::to_string(island))->GetComponent<MonoMouseOnTriggerEnterButton>();
  }
  MonoMouseOnTriggerEnterButton* City(int i) {
    return Named("city" + std::to_string(i))->GetComponent<MonoMouseOnTriggerEnterButton>();
  }
};

// An empty Action means that the marker leads nowhere. Tutorial step 18 is the first of these to
// open island 0; later islands open island 0 and the current one only, so on island 2 the marker
// of island 1 stays empty.
TEST_F(MapScene, MarkersLeadHomeByTutorialStepAndIsland) {
  struct Case {
    int step, island;
    bool home0, home1, home2;
  } cases[] = {{17, 0, false, false, false}, {18, 0, true, false, false}, {100, 1, true, true, false},
               {100, 2, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " island " << c.island);
    // The saved state is set before Load and the scene is unloaded after the checks, so each case
    // sees markers built from its own values.
    DataSaveGame::inst->tooltipStep = c.step;
    DataSaveIslands::inst->CurIslands(c.island);
    Load("LayerMap");
    EXPECT_EQ(static_cast<bool>(Home(0)->Action()), c.home0);
    EXPECT_EQ(static_cast<bool>(Home(1)->Action()), c.home1);
    EXPECT_EQ(static_cast<bool>(Home(2)->Action()), c.home2);
    engine::SceneManager::Get().UnloadNow("LayerMap");
  }
}

TEST_F(MapScene, MarkersShowTheCityLevelAndGoHomeOutOfARaid) {
  DataSaveGame::inst->numCityLevel = 27;
  // The map is entered in the middle of a raid, so that the Main state at the end can only come
  // from the trip home.
  ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Attack;
  Load("LayerMap");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Named("marker" + std::to_string(i) + "_level")->GetComponent<engine::TextMesh>()->text, "27");
  ASSERT_TRUE(Press(Home(0)));
  Seconds(0.3f);
  EXPECT_EQ(switches, (std::vector<std::string>{"LayerGame"}));
  EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Main);
}

TEST_F(MapScene, CitiesOpenAtTheirLevel) {
  // Roster levels: 0, 1, 10, 20, 35, 45, 55, 70, 85, 95.
  struct Case {
    int cityLevel;
    int open;  // cities 0 to open-1 are open, the rest locked
  } cases[] = {{0, 1}, {1, 2}, {9, 2}, {10, 3}, {34, 4}, {35, 5}, {94, 9}, {95, 10}, {400, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cityLevel);
    DataSaveGame::inst->numCityLevel = c.cityLevel;
    Load("LayerMap");
    for (int i = 0; i < 10; ++i) {
      const std::string n = "city" + std::to_string(i);
      EXPECT_EQ(City(i)->interactable(), i < c.open) << n;
      EXPECT_EQ(Named(n + "_lock")->ActiveSelf(), i >= c.open) << n;
      // The level is shown on locked cities as well, so the player can see what is needed.
      EXPECT_EQ(Named(n + "_level")->GetComponent<engine::TextMesh>()->text,
                std::to_string(ConstMap::enemies()[static_cast<size_t>(i)].level));
    }
    engine::SceneManager::Get().UnloadNow("LayerMap");
  }
}

TEST_F(MapScene, ALockedCityIgnoresTaps) {
  // One level short of city 2, which opens at 10.
  DataSaveGame::inst->numCityLevel = 9;
  // Both raid hooks are set, because without them a tap on an open city starts nothing either.
  // This way the lock alone has to stop the tap.
  ActorHouse::makeEnemyMode = [](ActorHouse&) {};
  ActorHouse::makeBoatMode = [](ActorHouse&) {};
  Load("LayerMap");
  EXPECT_FALSE(Press(City(2)));
  Seconds(0.3f);
  EXPECT_TRUE(switches.empty());
  EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Main);
}

TEST_F(MapScene, ACityTapStartsTheRaidOnceRaidsAreThere) {
  // With both hooks null, the press is still accepted but must change neither the scene nor the
  // state.
  ActorHouse::makeEnemyMode = nullptr;
  ActorHouse::makeBoatMode = nullptr;
  DataSaveGame::inst->numCityLevel = 12;
  DataSaveGame::inst->valueGold = 1000;
  // Pending gold from the slot machine: the raid start must add these 500 to the 1000 above and
  // leave 0 here.
  DataSaveSlotMachine::inst->valueTempGold = 500;
  DataSaveEnemy00::inst = std::make_unique<DataSaveEnemy00>();
  DataSaveEnemy00::inst->Setup();
  Load("LayerMap");
  ASSERT_TRUE(Press(City(1)));
  Seconds(0.3f);
  EXPECT_TRUE(switches.empty()) << "no raid in this build: the city stays on the map";
  EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Main);

  ActorHouse::makeEnemyMode = [](ActorHouse&) {};
  ActorHouse::makeBoatMode = [](ActorHouse&) {};
  Seconds(0.3f);
  DataGame::inst->dictEnemyHousesGold.clear();  // whatever an earlier split left
  ASSERT_TRUE(Press(City(1)));
  Seconds(0.3f);
  EXPECT_EQ(switches, (std::vector<std::string>{"LayerGame"}));
  EXPECT_EQ(ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame, TagStateGame::Attack);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  EXPECT_EQ(DataSaveGame::inst->valueGold, 1500) << "the pending gold was booked, not dropped";
  EXPECT_EQ(DataGame::inst->curSelectMapEnemyLevelIndex, 1);
  int sum = 0;
  for (auto& [kind, gold] : DataGame::inst->dictEnemyHousesGold) sum += gold;
  EXPECT_EQ(sum, 3600);
  // Six houses share the city's 3600, and the boat is not one of them.
  EXPECT_EQ(DataGame::inst->dictEnemyHousesGold.size(), 6u);
  EXPECT_EQ(DataGame::inst->dictEnemyHousesGold.count(TagHouse::HouseBoat), 0u);
}

// Offline, or before the opponents are read, a city has no owner to show: it
// keeps the scene's picture, shows a placeholder name and can be raided.
TEST_F(MapScene, ACityWithoutAnOpponentShowsNoOwnerAndCanStillBeRaided) {
  struct Case {
    size_t opponents;
    const char* name1;
  } cases[] = {{0, ActorCitySetting::kNoOwner}, {1, ActorCitySetting::kNoOwner}, {10, R"(<sprite="coin" index=0>1)"}};
  ActorHouse::makeEnemyMode = [](ActorHouse&) {};
  ActorHouse::makeBoatMode = [](ActorHouse&) {};
  DataSaveGame::inst->numCityLevel = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opponents);
    std::vector<User> users;
    for (size_t i = 0; i < c.opponents; ++i)
      users.emplace_back(static_cast<int64_t>(i), StaticFirebase::iconEmpty,
                         R"(<sprite="coin" index=0>)" + std::to_string(i), 100, 1);
    // The list is published before Load, so the cities find it when the map comes up.
    StaticFirebase::Publish(StaticFirebase::listRandomUsersEnemy, users);
    // The recorded switches pile up over the cases, and the check below expects exactly one.
    switches.clear();
    Load("LayerMap");
    EXPECT_EQ(Named("city1_name")->GetComponent<engine::TextMesh>()->Shown(), c.name1) << "a name is drawn as written";
    // Holds with ten opponents too, since every user here carries iconEmpty.
    EXPECT_EQ(Named("city1_owner")->GetComponent<engine::Sprite>()->picture, nullptr) << "the scene's picture";
    ASSERT_TRUE(Press(City(1)));
    Seconds(0.3f);
    EXPECT_EQ(switches, (std::vector<std::string>{"LayerGame"}));
    // The raid start left the state at Attack; the next case has to begin outside a raid.
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Main;
    engine::SceneManager::Get().UnloadNow("LayerMap");
  }
  // The list is static and outlives this test, so it is emptied for the tests that follow.
  StaticFirebase::Publish(StaticFirebase::listRandomUsersEnemy, std::vector<User>{});
}

TEST_F(MapScene, TheCityWithNoGoldStartsARaidThatSharesNothing) {
  ActorHouse::makeEnemyMode = [](ActorHouse&) {};
  ActorHouse::makeBoatMode = [](ActorHouse&) {};
  DataSaveEnemy00::inst = std::make_unique<DataSaveEnemy00>();
  DataSaveEnemy00::inst->Setup();
  Load("LayerMap");
  // City 0 opens at level 0, so the test needs no city level of its own.
  ASSERT_TRUE(Press(City(0)));
  Seconds(0.3f);
  EXPECT_EQ(switches, (std::vector<std::string>{"LayerGame"}));
  EXPECT_EQ(DataGame::inst->curSelectMapEnemyLevelIndex, 0);
  for (auto& [kind, gold] : DataGame::inst->dictEnemyHousesGold) EXPECT_EQ(gold, 0) << kind;
  // The houses are still entered, each with 0, rather than left out.
  EXPECT_EQ(DataGame::inst->dictEnemyHousesGold.size(), 6u);
}

TEST_F(MapScene, IslandOneMeetsTheCameraOnlyWhenTheCityIsThere) {
  DataSaveIslands::inst->CurIslands(1);
  Load("LayerMap");
  Seconds(0.3f);
  // With island 1 as the current one, the map scrolls by itself until that island stands at 960,
  // the camera's height.
  EXPECT_NEAR(IslandY(1), 960.0f, 0.01f);

  engine::SceneManager::Get().UnloadNow("LayerMap");
  DataSaveIslands::inst->CurIslands(0);
  Load("LayerMap");
  const float y0 = Background()->Position().y;
  Seconds(0.3f);
  // On island 0 nothing may scroll at all, hence the exact comparison with the height right after
  // loading.
  EXPECT_EQ(Background()->Position().y, y0);
}

TEST_F(MapScene, IslandsShowTheirProgressAndCloudsOpenOnRequest) {
  DataSaveIslands::inst->CurIslands(1);
  Load("LayerMap");
  Seconds(0.2f);
  // With island 1 current, island 0 is behind the player and shows as done, island 1 carries the
  // flag, and island 2 is still under clouds.
  EXPECT_FALSE(Named("island0_clouds")->ActiveSelf());
  EXPECT_TRUE(Named("island0_done")->ActiveSelf());
  EXPECT_FALSE(Named("island0_flag")->ActiveSelf());
  EXPECT_FALSE(Named("island1_clouds")->ActiveSelf());
  EXPECT_FALSE(Named("island1_done")->ActiveSelf());
  EXPECT_TRUE(Named("island1_flag")->ActiveSelf());
  EXPECT_TRUE(Named("island2_clouds")->ActiveSelf());
  EXPECT_FALSE(Named("island2_done")->ActiveSelf());
  EXPECT_EQ(Named("mapIsland2")->Parent(), Background()) << "islands scroll with the sea";
  UtilsProcessor::EnableBehaviour(DataIslands::inst->dictIslands.at(2), EnumAI::OnOpen);
  // The behaviour and the animator need a few frames before the new state can be read.
  Frames(3);
  EXPECT_EQ(Named("island2_clouds")->GetComponent<engine::Animator>()->CurrentState(), "AnimClouds");
}

TEST_F(MapScene, TheGlideBringsTheIslandToTheCameraAndLeavesTheDragHeight) {
  Load("LayerMap");
  Seconds(0.2f);
  // A marker value: the glide moves the background but must not write the stored drag height, so
  // 123 has to be there at the end.
  ConstMap::CurMapPosY(123);
  UtilsProcessor::EnableBehaviour(IDentity::actorMap_type_mapBack->entity, EnumAI::MoveTo,
                                  DataIslands::inst->dictIslands.at(1));
  Seconds(1.0f);
  // Checked halfway to prove that the map glides and does not jump; by four seconds the behaviour
  // must have ended by itself.
  EXPECT_TRUE(UtilsProcessor::IsRunningBehaviour(IDentity::actorMap_type_mapBack->entity, EnumAI::MoveTo));
  Seconds(3.0f);
  EXPECT_NEAR(IslandY(1), 960.0f, 0.5f);
  EXPECT_FALSE(UtilsProcessor::IsRunningBehaviour(IDentity::actorMap_type_mapBack->entity, EnumAI::MoveTo));
  EXPECT_FLOAT_EQ(ConstMap::CurMapPosY(), 123);
}

TEST_F(MapScene, DraggingScrollsOnlyOnceTheFirstRunIsOver) {
  // Step 24 is the last at which a drag is ignored, 25 the first at which it scrolls.
  for (int step : {24, 25}) {
    SCOPED_TRACE(step);
    DataSaveGame::inst->tooltipStep = step;
    Load("LayerMap");
    const float y0 = Background()->Position().y;
    // The drag starts where the finger is when it is first seen moving, then
    // the finger rests 100 below that point for 20 frames.
    Frame({{engine::TouchPhase::Began, {540, 960}}});
    Frame({{engine::TouchPhase::Moved, {540, 950}}});
    // The finger rests at the drag's start point, so these frames add no distance.
    for (int i = 0; i < 3; ++i) Frame({{engine::TouchPhase::Stationary, {540, 950}}});
    Frame({{engine::TouchPhase::Moved, {540, 850}}});
    for (int i = 0; i < 19; ++i) Frame({{engine::TouchPhase::Stationary, {540, 850}}});
    Frame({{engine::TouchPhase::Ended, {540, 850}}});
    Frames(3);
    // The finger spends 20 frames at 850, and the expected ten steps of 20 make -200. The
    // tolerance of 20 allows one step more or less.
    const float moved = Background()->Position().y - y0;
    if (step == 24) EXPECT_EQ(moved, 0.0f);
    else EXPECT_NEAR(moved, -200.0f, 20.0f) << "ten steps of a fifth of 100";
    engine::SceneManager::Get().UnloadNow("LayerMap");
  }
}
