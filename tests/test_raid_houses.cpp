// The enemy city in a raid: the houses' levels and shares, the coin bands, the
// tap and the hit with its booking and its end mark, the effects released
// with the raid's scene, the "raid" state section and the developer mortar.
// No boat here: a test stands in for its core by requesting the hit itself.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "app/layer_app.h"
#include "app/switching_screens.h"
#include "framework/shake.h"
#include "game/developer.h"
#include "island_fixture.h"
#include "islands/house_anims.h"
#include "raids/house_enemy.h"
#include "raids/raid_fx.h"
#include "slots/slot_records.h"

namespace {

// These names shorten the TagHouse values used below. The Raid fixture, the split and the loops
// all speak of the same six houses through them.
constexpr int kWorking = TagHouse::HouseWorking, kBarracks = TagHouse::HouseBarracks, kFence = TagHouse::HouseFence,
              kTown = TagHouse::HouseTown, kStorage = TagHouse::HouseStorage, kHall = TagHouse::HouseTownHall;
// The tests loop over these six kinds and look each one up with kRow1Split.at, which throws for a
// missing key, so a kind added here needs an entry in the split as well, even if it is 0.
constexpr int kEnemyKinds[] = {kWorking, kBarracks, kFence, kTown, kStorage, kHall};

// Row 1 (3600 gold) split as the raid start could split it.
const std::map<int, int32_t> kRow1Split{{kWorking, 1800}, {kBarracks, 900}, {kFence, 90},
                                        {kTown, 200},     {kStorage, 0},    {kHall, 610}};

// Searches all loaded scenes, because effects live with the island while coins fly on the root
// layer. Objects already marked as destroyed may still be visited, so they are left out of the
// count.
int CountNamed(const std::string& name) {
  int n = 0;
  for (auto& s : engine::SceneManager::Get().Scenes())
    s->ForEachObject([&](engine::GameObject& o) {
      if (!o.Destroyed() && o.name == name) ++n;
    });
  return n;
}

}  // namespace

// The island as an enemy city, with the real root layer: coins fly there.
class RaidHouses : public IslandScene {
 protected:
  // Swaps the base fixture's IslandRoot for one whose layer is LayerApp and which carries the game
  // state and the mouse controller. Subscriptions are dropped before the old root is unloaded, and
  // the AddNewLayer one is made again on the new root's layer. Raid and the tap tests reach both
  // objects through their static pointers, so this has to run before them.
  void SetUp() override {
    IslandScene::SetUp();
    auto& sm = engine::SceneManager::Get();
    tokens.clear();
    sm.UnloadNow("IslandRoot");
    root = &sm.LoadFromData("IslandRoot", nlohmann::json{
        {"layer", "LayerApp"},
        {"objects", {{{"name", "StateGame"}, {"components", {{{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}},
                     {{"template", "MouseActorController"}}}}});
    tokens.push_back(root->layer->Receive<AddNewLayer>([this](const AddNewLayer& s) { switches.push_back(s.newLayer); }));
    // A fixed state makes the draws from this generator repeat from run to run, so a failure on a
    // coin or puff count can be reproduced.
    Rand::Set.state = 12345;
    // The hook alone does not make a city an enemy one: it stays set in the home test too, where
    // the houses still have no enemy part.
    ActorHouse::makeEnemyMode = ActorHouseEnemyAI::MakeEnemyMode;
    DataGame::inst->dictEnemyHousesGold = kRow1Split;
  }

  // State, row and split have to be in place before the scene loads, since the tests read the
  // houses' levels and coins straight after this call.
  void Raid(int row) {
    ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = TagStateGame::Attack;
    IDentity::actorMouseController->offMouse = false;  // the boat would have released the last shot
    DataGame::inst->curSelectMapEnemyLevelIndex = row;
    Load("LayerGame");
  }
  // Without the HUD nothing books the pending gold, so it can be read.
  void WithoutHud() { engine::SceneManager::Get().Destroy(Named("HUD")); }

  static ActorHouseEnemyAI* Enemy(int kind) { return ActorHouseEnemyAI::Of(House(kind)); }
  static MonoMouseOnTriggerEnterButton* Button(int kind) { return House(kind)->monoButton.Get(); }
  // The tap's state as the house button starts it (the press animation skipped).
  void Tap(int kind) {
    // Stands for a tap that got through, without asking whether the button is on. The two frames
    // let it be handled, so that the target is set before a test requests the hit.
    UtilsProcessor::EnableBehaviour(House(kind)->entity, EnumAI::Tap);
    Frames(2);
  }
  // What the boat's core does when it touches a house.
  void Hit(int kind) { UtilsProcessor::EnableBehaviour(House(kind)->entity, EnumAI::hit); }
  // Frames until `seconds` have passed; true when an end-of-hit mark was seen.
  bool RunSeeingMark(float seconds) {
    // Looks after each frame instead of once at the end, so a mark that is gone again by then
    // still counts. It does not stop at the first sighting: the full time passes either way, and
    // callers rely on that for their later checks.
    bool seen = false;
    for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) {
      Frame();
      seen = seen || Check::ExistGlobalMark(TagMarks::onEndAttack);
    }
    return seen;
  }
  // Counts on the root scene alone, unlike CountNamed, to show that the coins fly there and not on
  // the island. Without a root the answer is 0.
  static int CoinsOnRoot() {
    int n = 0;
    if (engine::Scene* s = engine::SceneManager::Get().Find("IslandRoot"))
      s->ForEachObject([&](engine::GameObject& o) {
        if (!o.Destroyed() && o.name == "coin") ++n;
      });
    return n;
  }
};

// ---- coin bands -------------------------------------------------------------------------

TEST(RaidCoinBands, ShareOfTheCityPicksCountAndSound) {
  // A band's upper edge belongs to it: 144 / 3600 = 0.04 still gives 1 to 3 coins, while 200 /
  // 3600, about 0.056, gives 3 to 7. The edge rows hang on how the quotient compares with the
  // limit, so another number type in the division could push 252 of 3600 into the next band.
  struct Case {
    int32_t coins, city;
    int32_t from, to;  // coins in [from, to); equal: none
    float sound;
  } cases[] = {
      {1800, 3600, 60, 75, 0.55f},  // a half
      {900, 3600, 25, 30, 0.35f},   // a quarter
      {90, 3600, 1, 3, 0.07f},      // 0.025
      {200, 3600, 3, 7, 0.15f},     // about 0.056
      {144, 3600, 1, 3, 0.07f},     // exactly 0.04: the lower band
      {252, 3600, 3, 7, 0.15f},     // exactly 0.07
      {720, 3600, 7, 9, 0.26f},     // exactly 0.2
      {1620, 3600, 25, 30, 0.35f},  // exactly 0.45
      {3600, 3600, 60, 75, 0.55f},  // the whole city
      {3601, 3600, 0, 0, 0},        // above the whole city: nothing
      {0, 3600, 0, 0, 0},           // the house with no gold
      {0, 0, 0, 0, 0},              // row 0: a city with no gold divides by nothing
      {500, 0, 0, 0, 0},
      {-5, 3600, 0, 0, 0},
  };
  // The share goes straight from Share into Band, so a city with 0 gold must yield a share that
  // Band answers with no coins and no sound, whether the house holds 0 or 500.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.coins) + " of " + std::to_string(c.city));
    const CoinBand b = ActorHouseEnemyAI::Band(ActorHouseEnemyAI::Share(c.coins, c.city));
    EXPECT_EQ(b.coinsFrom, c.from);
    EXPECT_EQ(b.coinsTo, c.to);
    EXPECT_FLOAT_EQ(b.soundTime, c.sound);
  }
}

// ---- levels and shares --------------------------------------------------------------------

TEST_F(RaidHouses, EveryHouseShowsItsRowsLevelAndHoldsItsShare) {
  // The arts pile up in two sets. Level 5 shows arts 1 to 5 together; at level 6 these all go and
  // art 6 stands alone, and level 8 shows 6, 7 and 8.
  struct Case {
    int row;
    int level;
    std::vector<int> shown;  // level arts of a house that is not the fence
    bool gateUp;             // the wooden gate of the fence's level 6 art
  } cases[] = {
      {0, 0, {0}, true},  // row 0 has no levels: every house at 0
      {1, 1, {1}, true},          {2, 3, {1, 2, 3}, true},    {3, 5, {1, 2, 3, 4, 5}, true},
      {4, 6, {6}, true},          {5, 8, {6, 7, 8}, true},    {6, 9, {6, 7, 8, 9}, false},
      {99, 0, {0}, true},  // a row past the roster: level 0, nothing read past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Raid(c.row);
    for (int kind : kEnemyKinds) {
      EXPECT_TRUE(IDentity::listActorHouseEnemy.Contains(House(kind))) << kind;
      EXPECT_EQ(Enemy(kind)->level, c.level) << kind;
      // The table lists no arts for the fence, which is checked by its gate instead.
      if (kind != kFence) {
        EXPECT_EQ(ShownLevels(kind), c.shown) << kind;
      }
      // The share comes from the split and not from the row, so rows 0 and 99 hold the same coins
      // as row 1 although their level is 0.
      EXPECT_EQ(Enemy(kind)->coins, kRow1Split.at(kind)) << kind;
    }
    EXPECT_EQ(Named("fence_lv6_1")->ActiveSelf(), c.gateUp) << "the gate goes at fence level 9";
    // Each case needs houses built anew for its row, so the old island goes before the next Raid.
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

TEST_F(RaidHouses, AKindWithoutAShareHoldsNothingAndTheHousesArmAfterASecond) {
  // Replaces the whole split that SetUp stored, which leaves five kinds without an entry. They
  // must read as 0 coins and still arm like the others.
  DataGame::inst->dictEnemyHousesGold = {{kWorking, 700}};
  Raid(1);
  EXPECT_EQ(Enemy(kWorking)->coins, 700);
  EXPECT_EQ(Enemy(kHall)->coins, 0);
  EXPECT_FALSE(Named("working_aim")->ActiveSelf());
  // Checked at 1.3 s and not at 1 s sharp, so that the aim has also grown to its full scale of 1.
  Seconds(1.3f);
  for (int kind : kEnemyKinds) {
    // The aim is found by its place in the house's object list, so a reordering of goList breaks
    // this test.
    engine::GameObject* aim = House(kind)->monoGo->goList[1].Get();
    EXPECT_TRUE(aim->ActiveSelf()) << kind;
    EXPECT_FLOAT_EQ(aim->transform.localScale.x, 1) << kind;
  }
  EXPECT_TRUE(Named("working_enemyBanner")->ActiveSelf()) << "the enemy city flies its own banners";
  EXPECT_TRUE(Named("EnemyIslandShade")->ActiveSelf());
}

// Load is called directly, without the Attack state that Raid sets. The enemy parts of the scene
// are present but inactive, and Of answers null for a house that has no enemy part.
TEST_F(RaidHouses, AtHomeTheEnemyLookStaysHidden) {
  Load("LayerGame");
  EXPECT_FALSE(Named("working_enemyBanner")->ActiveSelf());
  EXPECT_FALSE(Named("EnemyIslandShade")->ActiveSelf());
  EXPECT_EQ(Enemy(kWorking), nullptr);
}

// ---- tap --------------------------------------------------------------------------------------

TEST_F(RaidHouses, ATapAimsTheCannonAndATapWhileLockedIsIgnored) {
  Raid(1);
  // The houses arm about a second after loading, and a press before that would not be the case
  // meant here.
  Seconds(1.3f);
  std::vector<SignalControlAttack> sent;
  // The token is kept in the fixture's list so that the subscription outlives this statement and
  // also records what the second press sends.
  tokens.push_back(root->layer->Receive<SignalControlAttack>([&](const SignalControlAttack& s) { sent.push_back(s); }));
  ASSERT_TRUE(Press(Button(kWorking)));
  Seconds(0.3f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].offMouse);
  EXPECT_EQ(sent[0].target, House(kWorking)->entity);
  EXPECT_TRUE(House(kWorking)->onDestroy);
  EXPECT_TRUE(Button(kWorking)->interactable()) << "the target's button stays on for the core";
  EXPECT_TRUE(IDentity::actorMouseController->offMouse);
  // The target is stored in all six houses, not just in the tapped one. That is how the second tap
  // can be checked below: the barracks still point at the working house afterwards.
  for (int kind : kEnemyKinds) EXPECT_EQ(House(kind)->entTarget, House(kWorking)->entity) << kind;

  // The press itself succeeds, because this button is still on. It is the tap behind it that is
  // dropped, which shows in the unchanged signal count and target.
  ASSERT_TRUE(Press(Button(kBarracks)));
  Seconds(0.3f);
  EXPECT_EQ(sent.size(), 1u) << "no second aim while the shot is under way";
  EXPECT_FALSE(House(kBarracks)->onDestroy);
  EXPECT_EQ(House(kBarracks)->entTarget, House(kWorking)->entity);
  EXPECT_TRUE(Button(kBarracks)->interactable()) << "the ignored house stays armed";
  EXPECT_TRUE(IDentity::listActorHouseEnemy.Contains(House(kBarracks)));
}

// ---- hit ---------------------------------------------------------------------------------------

TEST_F(RaidHouses, AHitLootsTheWholeShareOnTopOfThePendingGoldAndMarksItsEnd) {
  // The coin range is half open like the bands. The storage with its share of 0 uses 0 to 1, which
  // leaves 0 thrown as the one accepted count.
  struct Case {
    int kind;
    int32_t share;
    int coinsFrom, coinsTo;
  } cases[] = {{kWorking, 1800, 60, 75}, {kFence, 90, 1, 3}, {kStorage, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Raid(1);
    // The HUD would book the pending gold and the sum below could not be read, so it has to go
    // before the hit.
    WithoutHud();
    Seconds(1.1f);
    // Both counters start above zero to tell adding from overwriting: with the share of 1800 they
    // must end at 2800 for the city and 2300 pending.
    DataGame::inst->curWinGoldInCity = 1000;
    DataSaveSlotMachine::inst->valueTempGold = 500;
    Tap(c.kind);
    Hit(c.kind);
    Frames(2);
    EXPECT_FALSE(IDentity::listActorHouseEnemy.Contains(House(c.kind)));
    EXPECT_FALSE(Button(c.kind)->interactable());
    EXPECT_EQ(CountNamed("FX_RockHit"), 1);
    // Together with the check 0.2 s later this pins the booking to a short window, after about 2.1
    // s and by about 2.3 s from the hit.
    EXPECT_FALSE(RunSeeingMark(2.1f)) << "no mark before the booking";
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 500) << "not booked yet at 2.1 s";
    ASSERT_EQ(CountNamed("AttackTextWin"), 1);
    // The text shows the share before it is booked, and a house with nothing still gets its text,
    // with a 0.
    EXPECT_EQ(Named("attackTextWin_amount")->GetComponent<engine::TextMesh>()->text, std::to_string(c.share));
    Seconds(0.2f);
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 500 + c.share) << "added to what was pending";
    EXPECT_EQ(DataGame::inst->curWinGoldInCity, 1000 + c.share);
    // Booking empties the house and clears its target in one go. The cleared target is what makes
    // the second request below come to nothing.
    EXPECT_EQ(Enemy(c.kind)->coins, 0);
    EXPECT_TRUE(House(c.kind)->entTarget.Empty());
    EXPECT_TRUE(RunSeeingMark(0.8f)) << "the end-of-hit mark";
    EXPECT_TRUE(Enemy(c.kind)->ruined);
    EXPECT_TRUE(Named(std::string(ActorHouse::KeyOf(c.kind)) + "_ruin")->ActiveSelf());
    EXPECT_TRUE(ShownLevels(c.kind).empty());
    EXPECT_FALSE(Named(std::string(ActorHouse::KeyOf(c.kind)) + "_enemy")->ActiveSelf());
    EXPECT_EQ(Count<MonoAnimBurningBuilding>(), 1);
    // Thrown counts the coins sent out in total, so coins that have already landed do not lower
    // it.
    const auto thrown = static_cast<int>(Enemy(c.kind)->coinFlock.Thrown());
    EXPECT_GE(thrown, c.coinsFrom);
    EXPECT_LT(thrown, std::max(c.coinsTo, 1));

    // A second request finds no target: nothing more is booked.
    Hit(c.kind);
    // Three seconds would be enough for another full hit to book and to set its mark.
    EXPECT_FALSE(RunSeeingMark(3.0f));
    EXPECT_EQ(DataGame::inst->curWinGoldInCity, 1000 + c.share);
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

TEST_F(RaidHouses, AHitOnAHouseThatIsNotTheTargetDoesNothing) {
  Raid(1);
  WithoutHud();
  Seconds(1.1f);
  Tap(kWorking);
  Hit(kBarracks);
  // A valid hit has booked and set its mark by about 3.1 s, so 3.5 s without one shows that
  // nothing is merely late.
  EXPECT_FALSE(RunSeeingMark(3.5f));
  EXPECT_TRUE(IDentity::listActorHouseEnemy.Contains(House(kBarracks)));
  EXPECT_TRUE(Button(kBarracks)->interactable());
  EXPECT_FALSE(Enemy(kBarracks)->ruined);
  EXPECT_EQ(Enemy(kBarracks)->coins, 900);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  EXPECT_EQ(DataGame::inst->curWinGoldInCity, 0);
  // Counts cannot be negative, so a sum of 0 means that none of the three effects was made.
  EXPECT_EQ(CountNamed("FX_RockHit") + CountNamed("Smoke") + CountNamed("AttackTextWin"), 0);
}

// Puffs come in sevens, so five, six or seven full groups give the accepted totals of 35, 42 and
// 49.
TEST_F(RaidHouses, TheSmokeIsAtMostSevenPuffsAFrameCountingDown) {
  Raid(1);
  Seconds(1.1f);
  Tap(kHall);
  Hit(kHall);
  // Puffs are told apart by address. That holds only while none dies, since a new object could
  // take a freed address; the loop therefore ends at 36 frames.
  std::set<engine::GameObject*> seen;
  int most = 0;
  for (int i = 0; i < 36; ++i) {  // 0.6 s: every puff is made, none has died yet
    Frame();
    int made = 0;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        // The insert reports true only for an address not met before, so this counts the puffs new
        // in this frame and not those still drifting.
        if (!o.Destroyed() && o.name == "Smoke" && seen.insert(&o).second) ++made;
      });
    most = std::max(most, made);
  }
  const int total = static_cast<int>(seen.size());
  EXPECT_LE(most, 7);
  EXPECT_TRUE(total == 35 || total == 42 || total == 49) << total;
  // The sorting order drops by one for each puff, so after 42 puffs it stands 42 below the first.
  // A puff made without its step down would show here.
  EXPECT_EQ(Enemy(kHall)->orderLayerSprite, raid_fx::kFirstSmokeOrder - total);
}

// Whatever is in flight when the raid's scene goes, goes with it: the island's
// effects with the layer, the coins on the root layer with their house.
TEST_F(RaidHouses, EffectsAndCoinsAreReleasedWhenTheRaidsSceneUnloadsMidFlight) {
  // The three moments fall into different phases: smoke at 0.3 s, coins in flight before the
  // booking at 1.8 s, and after the booking at 2.5 s.
  for (float at : {0.3f, 1.8f, 2.5f}) {
    SCOPED_TRACE(at);
    Frames(2);
    // Taken before the raid loads, after two frames to settle. Each round must come back to this
    // count, so something left behind by one round cannot hide in the next.
    const size_t entities = engine::World::Get().AliveCount();
    Raid(1);
    Seconds(1.1f);
    Tap(kWorking);
    Hit(kWorking);
    Seconds(at);
    if (at > 1.5f) {
      EXPECT_GT(CoinsOnRoot(), 0) << "coins in flight";
    }
    engine::SceneManager::Get().UnloadNow("LayerGame");
    // The coins belong to a scene that stays loaded, so their release is checked after a few
    // frames and not right after the unload.
    Frames(3);
    EXPECT_EQ(CoinsOnRoot(), 0);
    for (const char* fx : {"Smoke", "FX_RockHit", "AttackTextWin", "AnimBurningBuilding", "coin"})
      EXPECT_EQ(CountNamed(fx), 0) << fx;
    Seconds(2.0f);  // nothing left to call back into
    EXPECT_EQ(CoinsOnRoot(), 0);
    EXPECT_EQ(engine::World::Get().AliveCount(), entities) << "no entity outlives the raid";
  }
}

TEST_F(RaidHouses, CoinsFlyToTheGoldCounterAndAreReleasedThere) {
  Raid(1);
  Seconds(1.1f);
  Tap(kWorking);
  Hit(kWorking);
  Seconds(1.7f);
  // Without this check the 0 further down could also mean that no coin was ever thrown.
  ASSERT_GT(CoinsOnRoot(), 0);
  Seconds(6.0f);
  EXPECT_EQ(CoinsOnRoot(), 0) << "every coin arrived and was released";
  // The working house holds half the city, 1800 of 3600, whose band starts at 60 coins.
  EXPECT_GE(Enemy(kWorking)->coinFlock.Thrown(), 60u);
}

// ---- state --------------------------------------------------------------------------------------

TEST_F(RaidHouses, TheRaidSectionShowsRowHousesAndLoot) {
  Raid(1);
  Seconds(1.1f);
  Tap(kBarracks);
  Hit(kBarracks);
  // Long enough for the whole hit, so the dump is read with the loot booked and the barracks in
  // ruins.
  Seconds(3.0f);
  const auto raid = engine::StateDump::Build()["raid"];
  EXPECT_EQ(raid["row"], 1);
  EXPECT_EQ(raid["gameState"], "Attack");
  EXPECT_EQ(raid["loot"], 900);
  EXPECT_EQ(raid["cityGold"], 3600);
  ASSERT_EQ(raid["houses"].size(), 6u);
  std::set<std::string> keys;
  for (auto& h : raid["houses"]) {
    const std::string key = h["key"];
    keys.insert(key);
    EXPECT_EQ(h["level"], 1) << key;
    EXPECT_EQ(h["ruined"], key == "barracks") << key;
    // Armed tells whether the aim is shown, not whether the button works: one tap takes the aim
    // off all six houses.
    EXPECT_EQ(h["armed"], false) << key << ": the aim went with the tap";
    if (key == "barracks") {
      // The section keeps the share the house started with, although its coins drop to 0 once they
      // are booked.
      EXPECT_EQ(h["share"], 900);
    }
  }
  EXPECT_EQ(keys, (std::set<std::string>{"working", "barracks", "fence", "town", "storage", "townHall"}));
}

// ---- developer mortar ---------------------------------------------------------------------------

TEST_F(RaidHouses, TheMortarBurstsSmokeThenCoinsAndTakesItsCoinsAlongWhenItGoes) {
  Load("LayerGame");
  auto* mortar = Named("MortarBallistic")->GetComponent<MortarBallistic>();
  ASSERT_NE(mortar, nullptr);
  // The frame is stepped on the engine directly, so that it runs with the key just fed in.
  engine::Input::BeginFrame({}, {"Q"});
  engine::Engine::Get().Frame(kDt);
  Frames(2);
  EXPECT_EQ(CountNamed("Smoke"), 0) << "key Q is a developer key";

  // Called directly, so the rest of the test does not depend on the key being enabled.
  mortar->Fire();
  // Eight frames are about 0.13 s: the smoke is out and the coins are still held back.
  Frames(8);
  EXPECT_GE(CountNamed("Smoke"), 35);
  EXPECT_EQ(CoinsOnRoot(), 0) << "the coins wait 0.3 s";
  Seconds(0.5f);
  EXPECT_GT(CoinsOnRoot(), 0);
  // With no raid running, the coins on the root layer are the mortar's own, so its count and the
  // scene's must agree.
  EXPECT_EQ(static_cast<int>(mortar->CoinsInFlight()), CoinsOnRoot());
  engine::SceneManager::Get().UnloadNow("LayerGame");
  Frames(2);
  EXPECT_EQ(CoinsOnRoot(), 0);
}

// ---- camera shake ---------------------------------------------------------------------------------

TEST(CameraShake, LegsGoBackAndForthWithinTheStrengthAndEndAtRest) {
  // The point count is duration times vibrato with the fraction dropped, and at least 2: 1.19 * 24
  // = 28.56 gives 28, while 0.1 * 5 = 0.5 and a vibrato of 0 both give 2.
  struct Case {
    float duration;
    int vibrato;
    bool fadeOut;
    size_t points;
  } cases[] = {{1.0f, 10, true, 10}, {0.8f, 25, true, 20}, {1.19f, 24, false, 28}, {0.1f, 5, true, 2}, {1.0f, 0, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.duration) + " s at " + std::to_string(c.vibrato));
    RandomGenerator rng;
    rng.state = 99;
    const auto p = HelperShake::Points(c.duration, 22, c.vibrato, 90, c.fadeOut, rng);
    ASSERT_EQ(p.size(), c.points);
    EXPECT_EQ(p.back(), (engine::Vec3{0, 0, 0}));
    // Starts above the strength of 22, so the first leg passes the check that no leg is longer
    // than the one before.
    float last = 23;
    // The last point is the return to rest, which has no direction and would fail the
    // constant-strength check, so it is left out.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      const float r = std::hypot(p[i].x, p[i].y);
      EXPECT_LE(r, 22.001f) << i;
      if (c.fadeOut) {
        EXPECT_LE(r, last + 1e-3f) << i;
      } else {
        EXPECT_NEAR(r, 22, 1e-3f) << i;
      }
      last = r;
      // Each leg heads back across: never more than 90 degrees off straight back.
      if (i > 0 && r > 1e-3f && std::hypot(p[i - 1].x, p[i - 1].y) > 1e-3f) {
        // A dot product of at most 0 means that the two legs point 90 degrees or more apart. Legs
        // of nearly no length are skipped because they have no direction.
        EXPECT_LE(p[i].x * p[i - 1].x + p[i].y * p[i - 1].y, 1e-3f) << i;
      }
    }
  }
}

TEST_F(RaidHouses, AHitShakesTheMainCameraWhichComesBackToRestEvenIfTheRaidEndsMidShake) {
  for (bool unloadMidShake : {false, true}) {
    SCOPED_TRACE(unloadMidShake);
    Load("LayerCameraMain");
    engine::GameObject* cam = ActorMainCamera::inst->cam->gameObject;
    // Remembered before the raid starts, because the camera must return to exactly this place and
    // not just close to it.
    const engine::Vec3 rest = cam->transform.localPosition;
    Raid(1);
    Seconds(1.1f);
    Tap(kWorking);
    Hit(kWorking);
    float farthest = 0;
    for (int i = 0; i < 30; ++i) {
      Frame();
      const engine::Vec3 d = cam->transform.localPosition - rest;
      farthest = std::max(farthest, std::hypot(d.x, d.y));
    }
    EXPECT_GT(farthest, 2.0f) << "the camera shook";
    EXPECT_LE(farthest, 25.2f);
    // Half a second in, the raid goes while the shake may still be running. The camera is in
    // another scene and stays, so it must not be left off its place.
    if (unloadMidShake) engine::SceneManager::Get().UnloadNow("LayerGame");
    Seconds(1.5f);
    EXPECT_EQ(cam->transform.localPosition, rest);
    // In the second round LayerGame is already gone here, so UnloadNow also has to accept a scene
    // that is not loaded.
    engine::SceneManager::Get().UnloadNow("LayerGame");
    engine::SceneManager::Get().UnloadNow("LayerCameraMain");
  }
}
