// What the lessons change besides the step: the staged raid (taken once, also
// across a restart), the clean-up, the gold machine's five spins, the free
// shop panel, the remote switch of the info overlay and the overlay itself.
#include <optional>
#include <string>

#include "app/cooldowns.h"
#include "framework/input.h"
#include "app/save/helper_saving.h"
#include "headless_run.h"
#include "hud_fixture.h"
#include "offer_saves.h"
#include "slots/slot_records.h"
#include "online/save_attackers.h"
#include "online/online_records.h"
#include "raids/defence_rules.h"
#include "ui/actor_info.h"
#include "ui/actor_tooltip.h"
#include "ui/const_tooltips.h"
#include "ui/tutorial_lessons.h"
#include "ui/tutorial_shop_lesson.h"

namespace {

// Adds to HudScene a new gold machine save for each test, plus two helpers that read what
// TutorialStaging writes: the houses of World0 and the staged attacks in the shield save. The
// saves are global, so the loops below set the fields they depend on again for each case.
class TutorialLessonsTest : public HudScene {
 protected:
  void SetUp() override {
    HudScene::SetUp();
    // Replaced in every SetUp, so gold spins set by one test cannot reach the next.
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
  }
  // Hands out a reference into the live save, so tests use it both to prepare a house and to read
  // back what the staging did to it.
  SetHouse& House(int kind) { return *DataGame::inst->dictWorld[TagWorld::World0][kind]; }
  // Adds up the bool from IsStagedAttack, so ordinary attacks in the list count as 0 and an empty
  // list gives 0.
  int StagedAttacks() const {
    int n = 0;
    for (const SetDefense& d : DataSaveShield::inst->defenses) n += TutorialStaging::IsStagedAttack(d);
    return n;
  }
};

}  // namespace

// Calls StageRaid three times per case: on a whole town hall, on its ruin with the attack still
// listed, and on its ruin with the list emptied. Only the first call may take gold; the third may
// only put the attack back.
TEST_F(TutorialLessonsTest, TheStagedRaidTakesItsGoldOnceAcrossRestarts) {
  // The raid takes 100 but stops at zero: 500 becomes 400, 100 becomes exactly 0, and 60 becomes 0
  // rather than -40.
  struct Case {
    int gold;
    int goldAfter;
  } cases[] = {{500, 400}, {100, 0}, {60, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gold);
    DataSaveGame::inst->valueGold = c.gold;
    DataSaveSlotMachine::inst->valueTempGold = 0;
    DataSaveShield::inst->defenses.clear();
    // The town hall must be whole again here. The ruin left by the previous case would make
    // StageRaid treat the raid as already done and take nothing.
    House(TagHouse::HouseTownHall) = SetHouse{1, 0, false, 0};

    TutorialStaging::StageRaid();
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.goldAfter) << "booked at once, never below 0";
    // The loss goes straight to the saved gold and leaves the slot machine's temporary gold
    // untouched.
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
    EXPECT_TRUE(House(TagHouse::HouseTownHall).onDestroyed);
    // This amount on the ruined house, together with onDestroyed, is what later calls recognise as
    // the staged ruin.
    EXPECT_EQ(House(TagHouse::HouseTownHall).stealMoney, TutorialStaging::kRepairGold);
    // An ASSERT, because the next line indexes the first attack.
    ASSERT_EQ(DataSaveShield::inst->defenses.size(), 1u);
    const SetDefense& d = DataSaveShield::inst->defenses[0];
    EXPECT_EQ(d.offlineSecondsAttack, 15.0f);
    // The attack records the full 100 even in the cases where the player had only 60 or 0 to lose.
    EXPECT_EQ(d.stealMoney, 100);
    EXPECT_EQ(d.typeHouse, 0);

    // The lesson starts again after a restart: the saved ruin says it is done.
    TutorialStaging::StageRaid();
    // With 500 at the start this must still read 400; a second booking would show 300.
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.goldAfter);
    EXPECT_EQ(StagedAttacks(), 1);

    // The attack list is not saved while the tutorial runs; the ruin is.
    DataSaveShield::inst->defenses.clear();
    TutorialStaging::StageRaid();
    EXPECT_EQ(StagedAttacks(), 1) << "the repair window needs the attack back";
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.goldAfter);
  }
}

// EnsureStagedRaid needs both marks on the town hall: it must be ruined and carry the repair
// amount. A whole house with 50, or a ruin with 0, gets no attack.
TEST_F(TutorialLessonsTest, TheStagedAttackComesBackOnlyWhileTheTownHallIsItsRuin) {
  struct Case {
    bool ruined;
    int stealMoney;
    int attacks;
  } cases[] = {{true, 50, 1}, {false, 50, 0}, {true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ruined << " " << c.stealMoney);
    DataSaveShield::inst->defenses.clear();
    House(TagHouse::HouseTownHall) = SetHouse{1, 0, c.ruined, c.stealMoney};
    TutorialStaging::EnsureStagedRaid();
    // The repeated call would raise the count to 2 if an attack already in the list were not
    // noticed.
    TutorialStaging::EnsureStagedRaid();
    EXPECT_EQ(StagedAttacks(), c.attacks);
  }
}

// The second pass dirties the saves again after a clean-up, so it shows that CleanUp works the
// same when it has run before.
TEST_F(TutorialLessonsTest, TheCleanUpLeavesEveryHouseWholeNoAttackAndStepTwentyFive) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Kinds 0, 2, 4 and 6 start ruined and 1, 3 and 5 whole, so the clean-up has to repair the
    // former and leave the latter as they are.
    for (int kind = 0; kind < 7; ++kind) House(kind).onDestroyed = kind % 2 == 0;
    // One attack has the staged values and the other does not; CleanUp has to empty the list of
    // both.
    DataSaveShield::inst->defenses = {SetDefense{15, 100, 0}, SetDefense{3600, 20, 2}};
    DataSaveGame::inst->tooltipStep = 23;
    TutorialStaging::CleanUp();
    for (int kind = 0; kind < 7; ++kind) EXPECT_FALSE(House(kind).onDestroyed) << kind;
    EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
    EXPECT_EQ(DataSaveGame::inst->tooltipStep, ConstTooltips::stepEndTolltipsStart);
  }
}

// The overlay is off only when a value was received and reads as a whole number other than 1, such
// as 0, 2 or -1. Text that is no number, is empty, or is too large for a 32-bit int leaves it on,
// as does a missing value. A value that was not received is ignored, so a local "0" still gives
// on.
TEST(TutorialInfoSwitch, TheRemoteValueStartsTheOverlayOnlyWhenItReadsOne) {
  struct Case {
    std::optional<std::string> text;
    bool received;
    bool on;
  } cases[] = {
      {"1", true, true},         {"0", true, false},        {" 1 ", true, true},     {"2", true, false},
      {"-1", true, false},       {"yes", true, true},       {"1x", true, true},      {"", true, true},
      {"99999999999", true, true}, {std::nullopt, true, true}, {"0", false, true},   {std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>") + (c.received ? " received" : " local"));
    EXPECT_EQ(TutorialStaging::ParseInfoAutoOn(c.text, c.received), c.on);
  }
}

// The case that starts with 3 spins must end with 8, which tells adding five apart from setting
// the count to five.
TEST_F(TutorialLessonsTest, LessonFifteenAddsFiveGoldMachineSpins) {
  struct Case {
    int before, after;
  } cases[] = {{0, 5}, {3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    DataSaveMachineGold::inst->rotationCount(c.before);
    // Set before the scenes load, so the tooltip layer starts directly in this lesson; the run
    // below then has to move the step on to 16.
    DataSaveGame::inst->tooltipStep = 15;
    LoadIsland();
    engine::SceneManager::Get().LoadNow("LayerTooltip");
    Run(1.5);
    EXPECT_EQ(DataSaveMachineGold::inst->rotationCount(), c.after);
    EXPECT_EQ(DataSaveGame::inst->tooltipStep, 16);
    // Both scenes go before the next case, which loads them again with its own step and spin
    // count.
    engine::SceneManager::Get().UnloadNow("LayerTooltip");
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

// At step 100 the same tap still closes the panel and hands the input layer on, but adds no spins.
// The gift depends on the tutorial step, not on the panel being open.
TEST_F(TutorialLessonsTest, TheFreeShopGivesItsSpinsOnlyInsideTheLesson) {
  struct Case {
    int step;
    int spinsAfter;
  } cases[] = {{25, 100}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    DataSaveGame::inst->tooltipStep = c.step;
    // Starting from zero makes the final count equal to what the panel gave.
    DataSaveSlotMachine::inst->RotationCount(0);
    engine::Scene& island = LoadIsland();
    // Opened directly on the island's layer, so the panel is tested without the lesson that
    // normally leads to it.
    TutorialShopPanel::Open(island.layer.get());
    ASSERT_TRUE(TutorialShopPanel::IsOpen());
    Run(0.2);
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop");
    Tap("tutorialShopOffer0");
    Run(0.2);
    EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), c.spinsAfter);
    EXPECT_FALSE(TutorialShopPanel::IsOpen());
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerSlotsMachine");
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

// Follows the overlay from the hidden icon through its four pages to the end, checking who holds
// the input layer on the way.
TEST_F(TutorialLessonsTest, TheInfoOverlayStepsThroughItsArrowsAndGivesTheLayerBack) {
  DataSaveGame::inst->tooltipStep = 24;
  LoadIsland();
  Run(0.5);
  ActorInfo_type_main* info = IDentity::actorInfo_type_main.Get();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(Find("info")->GetComponent<engine::Sprite>()->visible) << "hidden before the free run ends";
  // The step changes while the island is running; the icon has to appear without the scene being
  // loaded again.
  DataSaveGame::inst->tooltipStep = 25;
  Run(0.3);
  EXPECT_TRUE(Find("info")->GetComponent<engine::Sprite>()->visible);
  Tap("info");
  Run(0.3);
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "info");
  // An ASSERT, because the loop below is written for exactly four arrows and treats index 3 as the
  // last page.
  ASSERT_EQ(info->arrowCount, 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(info->shownArrow, k);
    EXPECT_TRUE(Find("InfoMainArrow" + std::to_string(k))->ActiveSelf());
    EXPECT_TRUE(Find("InfoMainCaption" + std::to_string(k))->ActiveSelf());
    if (k == 3) {
      Run(1.0);
      EXPECT_NE(Find("tooltipCursorSwip"), nullptr) << "the last page shows the swipe hint";
    }
    // Each tap leaves the current page: after the tap at k the next round expects k + 1, and after
    // the last one shownArrow becomes -1.
    Tap(engine::Vec2{540, 960});
    Run(0.2);
  }
  Run(1.0);  // the last tap is noticed once the moving hint is done
  EXPECT_EQ(info->shownArrow, -1);
  EXPECT_EQ(Find("InfoMain"), nullptr);
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
  Run(0.3);
  EXPECT_TRUE(Find("info")->GetComponent<engine::Sprite>()->visible) << "the icon is back for the next time";
}

// The raider's name needs both the staged attack and a running tutorial. The same 15 second attack
// is named at step 10 but not at step 100, and a different attack at step 10 stays unknown.
TEST_F(TutorialLessonsTest, TheRepairWindowNamesTheStagedRaiderWithoutTheDatabase) {
  struct Case {
    int step;
    SetDefense attack;
    std::string name;
    int taken;
  } cases[] = {
      {10, {15, 100, 0}, "Captain Blackfin", 100},
      {100, {15, 100, 0}, "Unknown raider", 100},  // after the tutorial it is just an attack
      {10, {3600, 40, 2}, "Unknown raider", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    DataSaveGame::inst->tooltipStep = c.step;
    // With neither attacker list present, the names checked below cannot come from downloaded
    // records.
    SaveAttackers_static::listAttackers.store(nullptr);
    SaveAttackers_static::listAlreadyAttacked.reset();
    DataSaveShield::inst->defenses = {c.attack};
    const DefenceRules::AttackerRow row = DefenceRules::Row(0);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.taken, c.taken);
    EXPECT_EQ(row.icon, StaticFirebase::iconEmpty);
    // Only one attack is stored, so index 3 lies past the end and must give the fallback name.
    EXPECT_EQ(DefenceRules::Row(3).name, "Unknown raider") << "a row past the attacks reads nothing";
  }
}

namespace {

// Step 25, the main machine empty: the next start is the shop lesson's moment.
void SaveShopLesson(const std::filesystem::path& dir) {
  // Comes first because the Save calls below pass only a save name, and the directory decides
  // where they write.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = ConstTooltips::stepEndTolltipsStart;
  game.popUpLike = true;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveSlotMachine slots;
  slots.RotationCount(0);
  ASSERT_TRUE(HelperSaving::Save(slots, "SaveSlotMachine"));
  ASSERT_TRUE(SaveOffersKeptAway());
}

}  // namespace

// However the lesson's panel ends, its 100 spins come once and the slot screen's
// shop button opens the shop again.
TEST(ShopLessonHeadless, ThePanelGivesItsGiftOnceHoweverItEnds) {
  // In the last two cases the tap at 100 300 misses the offer, so the lesson is over while the
  // panel is still open. The panel is then ended from outside the lesson and must still pay.
  struct Case {
    const char* name;
    const char* atTheCursor;  // what the player does when the lesson points at the offer
    const char* after;        // and afterwards, once the lesson is over
  } cases[] = {
      {"the offer", "press tutorialShopOffer0\n", ""},
      {"the close button", "press tutorialShopClose\n", ""},
      {"a miss, then the offer", "tap 100 300\n", "press tutorialShopOffer1\n"},
      {"a miss, then the close button", "tap 100 300\n", "press tutorialShopClose\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory per case, so the gift and finished step saved by one run do not reach the
    // next.
    auto dir = FreshDir("shop-lesson") / "data";
    std::filesystem::create_directories(dir);
    SaveShopLesson(dir);
    // Prints the state three times: when the shop lesson has begun, after the panel has ended, and
    // after the shop button is pressed once more.
    const std::string script = std::string("wait 11\npress ButtonPlay\nwait 4\nswipe down\nwait 3\nstate\n") +
                               "tap 540 960\nwait 1\npress buttonShop\nwait 1.5\ntap 540 960\nwait 1\n" + c.atTheCursor +
                               "wait 1.5\n" + c.after + "wait 1.5\nstate\npress buttonShop\nwait 1.5\nstate\nquit\n";
    auto r = RunHeadlessScript(script, dir, "--seed 3 --offline");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto states = States(r.out);
    // An ASSERT, because the checks below index all three states.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["tutorial"]["lesson"], "shop") << states[0]["tutorial"].dump();
    const nlohmann::json& done = states[1];
    EXPECT_EQ(done["tutorial"]["step"], ConstTooltips::stepFullEndEndTolltips);
    EXPECT_EQ(done["slots"]["spins"], 100) << "given once";
    EXPECT_EQ(done["inputLayer"], "LayerSlotsMachine");
    EXPECT_EQ(states[2]["shop"]["screen"], "UI_Shop") << "the button opens the shop again";
    // Still 100, so opening the ordinary shop afterwards does not give the spins a second time.
    EXPECT_EQ(states[2]["slots"]["spins"], 100);
  }
}
