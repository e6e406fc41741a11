// The home defence in-process: the report's texts and rows, the attacks list,
// the repair prices, and the repair window's buttons, rows and outcomes on the
// real island scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "headless_run.h"
#include "island_fixture.h"
#include "online/online_records.h"
#include "online/pictures.h"
#include "online/save_attackers.h"
#include "raids/attack_report.h"
#include "raids/defence.h"
#include "raids/defence_rules.h"
#include "raids/repair_window.h"
#include "slots/slot_records.h"

namespace {

// House kinds as plain ints, because they index Home() and House() and also fill the house field
// of a recorded attack.
constexpr int kHall = TagHouse::HouseTownHall, kFence = TagHouse::HouseFence, kTown = TagHouse::HouseTown;

// Flattens the attacks list to its amounts, in order. A missing list and an empty one both come
// back as an empty vector, so a test that must tell them apart has to look at the optional itself.
std::vector<int32_t> ListTaken() {
  std::vector<int32_t> out;
  if (SaveAttackers_static::listAlreadyAttacked)
    for (const auto& e : *SaveAttackers_static::listAlreadyAttacked) out.push_back(e.stealGold);
  return out;
}

// These are statics that outlive a scene and a test, so a value left by one case would decide
// whether the next one sees a new set. Both set counters go back to 0, which means nothing new to
// report. The recorded attacks in DataSaveShield::inst are not touched; each test fills those
// itself.
void ResetDefence() {
  DataSaveShield::appliedSets = 0;
  DataSaveShield::goldTakenOnRead = 0;
  ActorDefence::reportedSet = 0;
  SaveAttackers_static::listAttackers.store(nullptr);
  SaveAttackers_static::listAlreadyAttacked.reset();
}

}  // namespace

// ---- texts and prices -----------------------------------------------------------------

TEST(DefenceRules, ReportTimesAndOutcomes) {
  // Fractions of a second are cut, not rounded: 3725.5 is 1 h, 2 min and 5 s, and 59.99 stays at
  // 59. Hours may grow past two digits, while a negative time or a NaN reads as zero.
  const struct {
    double seconds;
    const char* text;
  } times[] = {{7200, "02:00:00"}, {3725.5, "01:02:05"}, {0, "00:00:00"}, {59.99, "00:00:59"},
               {360000, "100:00:00"}, {-5, "00:00:00"}, {std::nan(""), "00:00:00"}};
  for (const auto& c : times) EXPECT_EQ(DefenceRules::TimeText(c.seconds), c.text) << c.seconds;

  // A positive amount is written out with a coin, 0 gives the whole rook, -1 the broken one, and
  // anything lower such as -2 gives no text. SpriteTagName then reads the icon's name back out of
  // that text, so the wording and the icon shown cannot drift apart unnoticed.
  const struct {
    int32_t steal;
    const char* text;
    const char* icon;
  } outcomes[] = {{1000, "1000 <sprite=\"characterlevelcoin 1\" index=0>", "characterlevelcoin 1"},
                  {0, "<sprite=\"rook\" index=0>", "rook"},
                  {-1, "<sprite=\"broken rook\" index=0>", "broken rook"},
                  {-2, "", ""}};
  for (const auto& c : outcomes) {
    EXPECT_EQ(DefenceRules::OutcomeText(c.steal), c.text) << c.steal;
    EXPECT_EQ(DefenceRules::SpriteTagName(c.text), c.icon) << c.steal;
  }
}

// Half of what the attacks took; a blocked attack took nothing (it is not -1).
TEST(DefenceRules, RepairPricesCountOnlyWhatWasTaken) {
  // Each -1 counts as zero in the sum. For {3, -1} the sum is 3, half of it is 1.5 and the even
  // neighbour is 2; adding the -1 as it stands would give a price of 1.
  const struct {
    const char* name;
    std::vector<int32_t> taken;
    int32_t gold, crystal;
  } cases[] = {
      {"200, 200 and a blocked one", {200, 200, -1}, 200, 1},
      {"four takes", {1000, 2000, 3000, 4000}, 5000, 5},
      {"a blocked one no longer lowers the sum", {3, -1}, 2, 1},
      {"a half rounds to the even neighbour", {1}, 0, 1},
      {"1499.5 rounds up to the even 1500", {2998, 1}, 1500, 2},
      {"a crystal price of 0.5 is still 1", {1000}, 500, 1},
      {"nothing taken", {0, -1, -1}, 0, 1},
      {"no attack", {}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SetDefense> attacks;
    for (int32_t t : c.taken) attacks.push_back({3600, t, 0});
    // The crystal price comes from the gold price after rounding, and the order matters: 2998 + 1
    // is 2999, half is 1499.5, so gold is 1500, and 1.5 thousands round to 2 crystals. Taken from
    // the unrounded 1499.5 it would be 1.
    const int32_t gold = DefenceRules::RepairPriceGold(attacks);
    EXPECT_EQ(gold, c.gold);
    EXPECT_EQ(DefenceRules::RepairPriceCrystal(gold), c.crystal);
  }
}

// The list beside the attackers follows the attacks recorded now.
TEST(DefenceRules, TheAttacksListIsRebuiltFromTheRecordedAttacks) {
  const struct {
    const char* name;
    // nullopt stands for a list that does not exist, which is a different starting state from a
    // list with no entries.
    std::optional<std::vector<int32_t>> before;
    std::vector<int32_t> attacks;
  } cases[] = {
      {"no list yet", std::nullopt, {-1, 200}},
      {"an entry of an earlier attack is not kept", std::vector<int32_t>{999}, {1000, 0, -1}},
      {"a longer list of earlier attacks shrinks", std::vector<int32_t>{5, 5, 5}, {700}},
      {"no attack left", std::vector<int32_t>{5}, {}},
  };
  DataSaveShield::inst = std::make_unique<DataSaveShield>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefence();
    // ResetDefence has just removed the list, so the nullopt case needs no step of its own.
    if (c.before) {
      std::vector<listAttackersParams> list;
      for (int32_t g : *c.before) list.push_back({true, 2, g});
      SaveAttackers_static::listAlreadyAttacked = list;
    }
    DataSaveShield::inst->defenses.clear();
    // The fields are the time in seconds, the gold taken and the house kind. Only the amounts
    // matter here, so time and kind stay the same.
    for (int32_t t : c.attacks) DataSaveShield::inst->defenses.push_back({3600, t, 0});
    DefenceRules::RebuildAttacksList();
    // Amounts are copied as they stand, in the same order: unlike in the price, a -1 remains -1 in
    // the list.
    EXPECT_EQ(ListTaken(), c.attacks);
  }
  ResetDefence();
}

// A return's apply records what each attack really took.
TEST(DefenceRules, TheApplyTakesNoMoreThanTheGoldLeftAndTellsTheBackup) {
  auto dir = FreshDir("defence-apply");
  HelperSaving::SetDataDir(dir);
  DataSaveShield::inst = std::make_unique<DataSaveShield>();
  DataSaveGame::inst = std::make_unique<DataSaveGame>();
  DataSaveTime::inst = std::make_unique<DataSaveTime>();
  ResetDefence();
  // Every time here is below the 20000 seconds away set further down, so all three attacks fall.
  // Together they want 3000 gold.
  DataSaveShield::inst->defenses = {{3600, 1000, 0}, {7200, 1000, 2}, {10800, 1000, 3}};
  SaveShield().SaveDefenses();
  // The attacks take in order from what is left: the first gets its 1000, the second the remaining
  // 500 and the third 0. The records are rewritten to these real amounts, which the report and the
  // repair price rely on.
  DataSaveGame::inst->valueGold = 1500;  // less than the plan reckoned with
  DataSaveTime::inst->OfflineSeconds(20000);
  SaveShield().EnableApp();
  std::vector<int32_t> taken;
  for (const auto& d : DataSaveShield::inst->defenses) taken.push_back(d.stealMoney);
  EXPECT_EQ(taken, (std::vector<int32_t>{1000, 500, 0}));
  EXPECT_EQ(DataSaveGame::inst->valueGold, 0);
  EXPECT_EQ(DataSaveShield::goldTakenOnRead, 1500);
  EXPECT_EQ(DataSaveShield::appliedSets, 1u) << "a new set for the report";
  // A later read only ages them: no new set, nothing taken.
  SaveShield().EnableApp();
  // goldTakenOnRead speaks of the latest read alone, so it drops from 1500 to 0, whereas
  // appliedSets is a running count and stays at 1.
  EXPECT_EQ(DataSaveShield::goldTakenOnRead, 0);
  EXPECT_EQ(DataSaveShield::appliedSets, 1u);
  ResetDefence();
}

// ---- on the island ----------------------------------------------------------------------

class DefenceScene : public IslandScene {
 protected:
  // The crystal balance is a static too, so every test starts from a known 30; the payment tests
  // compare against that number.
  void SetUp() override {
    IslandScene::SetUp();
    ResetDefence();
    SaveNewC_static::crystal = 30;
  }
  void TearDown() override {
    IslandScene::TearDown();
    ResetDefence();
  }

  // Three attacks that fell while away: the town hall and the fence ruined, one blocked.
  void Attacked(int32_t hallTaken = 1000, int32_t fenceTaken = 400) {
    // Levels are set by hand so that the attacked houses are built ones. The list below is
    // replaced rather than extended, so a test may call this again for its next case or for a
    // fresh set.
    Home(kHall).level = 3;
    Home(kFence).level = 2;
    Home(kTown).level = 2;
    // A plan made at a pause holds 0 here, as the headless test checks; 1 stands for attacks that
    // have already fallen.
    DataSaveShield::inst->fullPriceRecovery = 1;
    // The order of this list is the order of the report's rows, and it is deliberately not sorted
    // by time. With the default amounts 1000 + 400 were taken and the -1 counts for nothing, so
    // the repair costs 700 gold or 1 crystal.
    DataSaveShield::inst->defenses = {{7200, hallTaken, kHall}, {3725.5f, -1, kTown}, {10800, fenceTaken, kFence}};
  }
  // Null once the window has gone, as it is for Repair below. Ask again after every wait instead
  // of keeping the pointer, since closing removes the window.
  static ActorUIDefense* Report() { return IDentity::actorUIDefense.Get(); }
  static ActorUIDefense1* Repair() { return IDentity::actorUIDefense1.Get(); }
  // A report that exists but is inactive counts as not shown, and so does none at all.
  static bool Shown(ActorUIDefense* r) { return r && r->gameObject->ActiveInHierarchy(); }
  // Column k is 0 for the time, 1 for the dots and 2 for the outcome. A missing field gives "?",
  // so it cannot pass for an empty text.
  static std::string RowText(ActorUIDefense* r, size_t row, size_t k) {
    engine::TextMesh* t = NumAt(r->panelsSetTxt[row], k);
    return t ? t->text : "?";
  }
  // The outcome icons shown on a report row, by name.
  static std::vector<std::string> Icons(ActorUIDefense* r, size_t row) {
    // Collects every active icon instead of looking for the expected one, so a second icon left on
    // fails the comparison as surely as a missing one.
    std::vector<std::string> on;
    if (engine::GameObject* mark = GoAt(r->panelsSetGo[row], 2))
      for (auto& c : mark->Children())
        if (c->ActiveSelf()) on.push_back(c->name);
    return on;
  }
  // Opens the repair window through the ruined town hall.
  ActorUIDefense1* OpenRepair() {
    Load("LayerGame");
    Seconds(0.5f);
    // EXPECT and not ASSERT, because a googletest ASSERT can only be used in a function returning
    // void. If the press fails the result may be null, so callers assert on the pointer they get.
    EXPECT_TRUE(Press(House(kHall)->monoButton.Get())) << "the ruin answers";
    Seconds(1.0f);
    return Repair();
  }
  // The island goes away; the next screen names its own input layer, as the app's switch does.
  void Unload() {
    engine::SceneManager::Get().UnloadNow("LayerGame");
    Frames(2);
    SetLayer("LayerGame");
  }
  // Calls the button's handler directly, whether or not the button answers at that moment. That
  // lets a test tap a disarmed button and see that the button itself refuses. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  static void Tap(MonoTriggerUI_TapToImage* b) {
    ASSERT_NE(b, nullptr);
    b->OnPointerUp();
  }
};

TEST_F(DefenceScene, TheReportOpensOnceForANewSetAndFillsItsRows) {
  Attacked();
  // The report compares this with reportedSet, which ResetDefence put at 0; the difference is what
  // makes the set new.
  DataSaveShield::appliedSets = 1;
  // A leftover amount that no recorded attack has. It must be gone after loading, which shows that
  // the list is rebuilt and not added to.
  SaveAttackers_static::listAlreadyAttacked = std::vector<listAttackersParams>{{false, 0, 12345}};
  Load("LayerGame");
  Seconds(0.2f);
  ActorUIDefense* r = Report();
  ASSERT_TRUE(Shown(r));
  EXPECT_EQ(LiveLayer(), "UI_Bilding") << "only the report answers";
  EXPECT_EQ(ListTaken(), (std::vector<int32_t>{1000, -1, 400})) << "the earlier amount is gone";
  // The rows fill one after another, so their texts and the end of the icons' pop are read only
  // after this wait.
  Seconds(2.5f);
  const struct {
    const char* time;
    const char* outcome;
    const char* icon;
  } rows[] = {{"02:00:00", "1000 <sprite=\"characterlevelcoin 1\" index=0>", "characterlevelcoin 1"},
              {"01:02:05", "<sprite=\"broken rook\" index=0>", "broken rook"},
              {"03:00:00", "400 <sprite=\"characterlevelcoin 1\" index=0>", "characterlevelcoin 1"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RowText(r, i, 0), rows[i].time);
    EXPECT_EQ(RowText(r, i, 1), std::string(12, '.'));
    EXPECT_EQ(RowText(r, i, 2), rows[i].outcome);
    EXPECT_EQ(Icons(r, i), std::vector<std::string>{rows[i].icon});
    EXPECT_EQ(GoAt(r->panelsSetGo[i], 2)->transform.localScale.x, 1.0f) << "popped in and back";
  }
  // The window holds more rows than there are attacks; the spare ones must stay hidden.
  for (size_t i = 3; i < r->monoGo->goList2.size(); ++i) EXPECT_FALSE(r->monoGo->goList2[i]->ActiveSelf()) << i;

  // Shown once: the same set does not bring it back after the island loads again.
  Unload();
  Load("LayerGame");
  Seconds(1.0f);
  EXPECT_FALSE(Shown(Report()));
  EXPECT_EQ(LiveLayer(), "LayerGame");
}

// OK while the rows still fill: no payment, every ruin and attack cleared, the attackers kept.
TEST_F(DefenceScene, TheReportsOkClearsEveryRuinWithoutPayment) {
  Attacked();
  // No attack names kind 0, so this ruin goes only if the OK covers every house and not just those
  // in the attacks list.
  Home(0).level = 1;
  Home(0).onDestroyed = true;  // ruined by something else
  DataSaveShield::appliedSets = 1;
  DataSaveShield::inst->markWasAttackOnlyRook = true;
  SaveAttackers_static::listAttackers.store(std::make_shared<const SaveAttackers_static::Users>(
      SaveAttackers_static::Users{User(1, StaticFirebase::iconEmpty, "Ann", 10, 2)}));
  Load("LayerGame");
  Seconds(0.3f);
  ASSERT_TRUE(Shown(Report()));
  EXPECT_TRUE(Home(kHall).onDestroyed);
  ASSERT_TRUE(Press("reportOk"));
  EXPECT_FALSE(Press("reportOk")) << "one press";
  Seconds(1.0f);
  EXPECT_EQ(Report(), nullptr) << "the window is gone";
  EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
  EXPECT_FALSE(DataSaveShield::inst->markWasAttackOnlyRook);
  for (int kind = 0; kind < 7; ++kind) EXPECT_FALSE(Home(kind).onDestroyed) << kind;
  EXPECT_EQ(DataSaveGame::inst->valueGold, 1000000);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  // Here the OK differs from a paid repair, which empties this list as well.
  EXPECT_EQ(SaveAttackers_static::listAttackers.load()->size(), 1u) << "only the attacks go";
  EXPECT_EQ(LiveLayer(), "LayerGame");

  // A new set while the island stays loaded: a fresh report comes up.
  Attacked();
  // The last report was for set 1, so 2 is new again. The island was not reloaded: the changed
  // count alone must bring the report up.
  DataSaveShield::appliedSets = 2;
  Seconds(1.5f);
  ASSERT_TRUE(Shown(Report()));
  EXPECT_EQ(LiveLayer(), "UI_Bilding");
}

TEST_F(DefenceScene, NoReportBeforeTheTutorialEndsOrForAttacksReportedInAnEarlierRun) {
  // Each case blocks the report by one condition: step 99 is one short of the finished tutorial at
  // 100, and a count of 0 equals reportedSet, so there is nothing new although the attacks are
  // still recorded.
  const struct {
    const char* name;
    int step;
    uint32_t sets;
  } cases[] = {{"tutorial running", 99, 1}, {"reported in an earlier run", 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefence();
    Attacked();
    DataSaveGame::inst->tooltipStep = c.step;
    DataSaveShield::appliedSets = c.sets;
    Load("LayerGame");
    Seconds(1.5f);
    EXPECT_FALSE(Shown(Report()));
    EXPECT_TRUE(Home(kHall).onDestroyed) << "the ruins stand";
    Unload();
  }
}

// ---- the repair window ---------------------------------------------------------------------

TEST_F(DefenceScene, RepairButtonsAreArmedForTheBalancesAtOpening) {
  // The price is 700 gold or 1 crystal, so 700 and 699 sit on either side of the gold limit, and 1
  // and 0 on either side of the crystal one. Each button is judged by its own balance.
  const struct {
    const char* name;
    int32_t gold, crystals;
    bool goldOn, crystalOn;
  } cases[] = {
      {"both", 700, 1, true, true},
      {"gold a coin short", 699, 1, false, true},
      {"no crystal", 700, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefence();
    Attacked();  // 1400 taken: 700 gold or 1 crystal
    // Balances must be in place before the window opens, because the buttons are armed then.
    DataSaveGame::inst->valueGold = c.gold;
    SaveNewC_static::crystal = c.crystals;
    ActorUIDefense1* w = OpenRepair();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->priceRecoveryGold, 700);
    EXPECT_EQ(w->priceRecoveryCrystal, 1);
    EXPECT_EQ(w->buttonBuyGold->Answers(), c.goldOn);
    EXPECT_EQ(w->buttonBuyCrystal->Answers(), c.crystalOn);
    // The grey cover has to agree with whether the button answers, or the player would see a live
    // button that does nothing.
    EXPECT_EQ(w->buttonBuyGold->imageUnavailableButton->ActiveSelf(), !c.goldOn);
    EXPECT_TRUE(w->buttonCancel->Answers());
    EXPECT_EQ(w->buttonBuyGold->textButton->text, "700 <sprite=\"coin\" index=0>");
    EXPECT_EQ(w->buttonBuyCrystal->textButton->text, "1 <sprite=\"crystal1\" index=0>");
    EXPECT_EQ(LiveLayer(), "UI_Bilding") << "a tap on a button reaches no house";
    Unload();
  }
}

// Gold goes through the pending amount; the ruins, the attacks and both lists go.
TEST_F(DefenceScene, RepairWithGoldPaysHalfTheTakenThroughThePendingGold) {
  Attacked();
  SaveAttackers_static::listAttackers.store(std::make_shared<const SaveAttackers_static::Users>(
      SaveAttackers_static::Users{User(1, StaticFirebase::iconEmpty, "Ann", 10, 2)}));
  DataSaveSlotMachine::inst->valueTempGold = 0;
  ActorUIDefense1* w = OpenRepair();
  ASSERT_NE(w, nullptr);
  Tap(w->buttonBuyGold.Get());
  Seconds(1.0f);
  EXPECT_EQ(Repair(), nullptr);
  // The payment is first booked as pending and then moved into valueGold by the island's counter.
  // How far that has got at this moment is open, so only the sum is fixed: 1000000 - 700 = 999300.
  EXPECT_EQ(static_cast<int64_t>(DataSaveGame::inst->valueGold) + DataSaveSlotMachine::inst->valueTempGold, 1000000 - 700);
  EXPECT_EQ(SaveNewC_static::crystal, 30);
  EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
  EXPECT_TRUE(SaveAttackers_static::listAttackers.load()->empty());
  // The list is emptied, not removed: reading through the optional needs it to be there still.
  EXPECT_TRUE(SaveAttackers_static::listAlreadyAttacked->empty());
  for (int kind = 0; kind < 7; ++kind) EXPECT_FALSE(Home(kind).onDestroyed) << kind;
  EXPECT_EQ(LiveLayer(), "LayerGame");
  Seconds(1.5f);
  // The first object in the house's list is the ruin's picture. It follows the record with a
  // delay, hence the extra wait after the payment.
  EXPECT_FALSE(House(kHall)->monoGo->goList[0]->ActiveSelf()) << "the town hall stands again";
}

// Two taps, on two buttons or twice on one, before the first one's action runs: one payment.
TEST_F(DefenceScene, TheFirstTapDisarmsEveryRepairButton) {
  const struct {
    const char* name;
    bool secondOnCrystal;
    bool thirdOnCancel;
  } cases[] = {{"gold, then crystals", true, false}, {"gold twice", false, false}, {"gold, crystals, cancel", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefence();
    Attacked();
    // The case before has paid, so the balances are filled up again; otherwise the sums below
    // would carry its 700 along.
    DataSaveGame::inst->valueGold = 1000000;
    DataSaveSlotMachine::inst->valueTempGold = 0;
    SaveNewC_static::crystal = 30;
    ActorUIDefense1* w = OpenRepair();
    ASSERT_NE(w, nullptr);
    Tap(w->buttonBuyGold.Get());
    // One frame is enough for the first tap to register but too short for its payment to run,
    // which is the gap the second tap must not slip through.
    Frame();
    Tap(c.secondOnCrystal ? w->buttonBuyCrystal.Get() : w->buttonBuyGold.Get());
    if (c.thirdOnCancel) Tap(w->buttonCancel.Get());
    Seconds(0.25f);
    // The window may already have gone by now, so the buttons are looked at only while it still
    // exists.
    if (ActorUIDefense1* still = Repair()) {
      for (auto* b : {still->buttonBuyGold.Get(), still->buttonBuyCrystal.Get(), still->buttonCancel.Get()})
        EXPECT_FALSE(b->Answers()) << "disarmed for good";
    }
    Seconds(0.6f);
    // A second gold payment would leave 998600 here, and a crystal one would show in the next
    // check.
    EXPECT_EQ(static_cast<int64_t>(DataSaveGame::inst->valueGold) + DataSaveSlotMachine::inst->valueTempGold, 1000000 - 700);
    EXPECT_EQ(SaveNewC_static::crystal, 30) << "no second payment";
    EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
    Unload();
  }
}

TEST_F(DefenceScene, CrystalRepairSpendsCrystalsAndReportsTheSpending) {
  Attacked(5000, 1000);  // 3000 gold or 3 crystals
  ActorUIDefense1* w = OpenRepair();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->priceRecoveryCrystal, 3);
  Tap(w->buttonBuyCrystal.Get());
  Seconds(0.8f);
  // 5000 + 1000 taken makes 3000 gold, which is 3 crystals: 30 - 3 = 27. Gold must stay whole,
  // pending amount included.
  EXPECT_EQ(SaveNewC_static::crystal, 27);
  EXPECT_EQ(DataSaveGame::inst->valueGold + DataSaveSlotMachine::inst->valueTempGold, 1000000);
  EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
  // The history belongs to the whole engine and may hold other events, so the spending is searched
  // for anywhere in it.
  const auto& h = engine::Analytics::Get().History();
  EXPECT_TRUE(std::any_of(h.begin(), h.end(), [](const engine::AnalyticsEvent& e) {
    return e.name == "custom_crystal_bought_something";
  }));
}

TEST_F(DefenceScene, CancelKeepsTheRuinsAndTheAttacks) {
  Attacked();
  // Set beforehand so that finding it false at the end proves that cancelling clears it, although
  // ruins and attacks remain.
  DataSaveShield::inst->markWasAttackOnlyRook = true;
  ActorUIDefense1* w = OpenRepair();
  ASSERT_NE(w, nullptr);
  Tap(w->buttonCancel.Get());
  // This length is tight on purpose: the window must be gone while the island's input is still
  // held back for 0.2 s. A longer wait would skip past that state, and a shorter one would find
  // the window still sliding.
  Seconds(0.55f);  // the press and the slide out
  EXPECT_EQ(Repair(), nullptr);
  EXPECT_EQ(LiveLayer(), "UI_Bilding") << "the island answers 0.2 s after the window has gone";
  Seconds(0.3f);
  EXPECT_EQ(LiveLayer(), "LayerGame");
  EXPECT_EQ(DataSaveShield::inst->defenses.size(), 3u);
  EXPECT_TRUE(Home(kHall).onDestroyed);
  EXPECT_TRUE(Home(kFence).onDestroyed);
  EXPECT_FALSE(DataSaveShield::inst->markWasAttackOnlyRook);
  EXPECT_EQ(DataSaveGame::inst->valueGold, 1000000);
  EXPECT_EQ(SaveNewC_static::crystal, 30);
  // The ruin opens a new window once this one is gone.
  Seconds(0.5f);
  EXPECT_TRUE(Press(House(kHall)->monoButton.Get()));
  Seconds(0.5f);
  EXPECT_NE(Repair(), nullptr);
}

// The balance is tested again at the press: gold spent meanwhile (booked or still pending) refuses.
TEST_F(DefenceScene, AGoldRepairTheBalanceNoLongerCoversIsRefused) {
  // Both cases leave 600 to spend against a price of 700: 600 + 0, and 1000 - 400. The second
  // shows that booked gold alone, which would cover the price, does not decide.
  const struct {
    const char* name;
    int32_t booked, pending;
  } cases[] = {{"booked gold fell", 600, 0}, {"a payment still pending", 1000, -400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDefence();
    Attacked();
    DataSaveGame::inst->valueGold = 1000;
    DataSaveSlotMachine::inst->valueTempGold = 0;
    ActorUIDefense1* w = OpenRepair();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->buttonBuyGold->Answers());
    // Changed only after the window has opened with 1000 gold, so the button is still armed and
    // the refusal must come from the press itself.
    DataSaveGame::inst->valueGold = c.booked;
    DataSaveSlotMachine::inst->valueTempGold = c.pending;
    Tap(w->buttonBuyGold.Get());
    Seconds(0.6f);
    ASSERT_EQ(Repair(), w) << "the window stays";
    EXPECT_FALSE(w->buttonBuyGold->Answers());
    EXPECT_TRUE(w->buttonBuyGold->imageUnavailableButton->ActiveSelf());
    EXPECT_TRUE(w->buttonCancel->Answers()) << "the other ways stay open";
    EXPECT_EQ(DataSaveGame::inst->valueGold + DataSaveSlotMachine::inst->valueTempGold, c.booked + c.pending)
        << "nothing paid";
    EXPECT_EQ(DataSaveShield::inst->defenses.size(), 3u);
    Unload();
  }
}

// One row per attack: the attacker read for it, or a placeholder; names are plain text.
TEST_F(DefenceScene, RepairRowsNameTheAttackersOrAPlaceholder) {
  Attacked();
  // The name carries markup of its own, so a field that interpreted tags would draw it differently
  // from how it is written.
  const std::string tagged = "<sprite=\"coin\" index=0>Bob<b>";
  // One attacker for three attacks: rows are matched by position, so the first is named and the
  // others fall back to the placeholder. The picture text cannot be turned into an image, which
  // must leave the row without a sprite.
  SaveAttackers_static::listAttackers.store(std::make_shared<const SaveAttackers_static::Users>(
      SaveAttackers_static::Users{User(1, "not a picture", tagged, 10, 2)}));
  ActorUIDefense1* w = OpenRepair();
  ASSERT_NE(w, nullptr);
  Seconds(0.2f);
  // The blocked attack's -1 is shown as 0 with a coin here, not as the broken rook that the report
  // uses.
  const struct {
    std::string name, amount;
  } rows[] = {{tagged, "1000 <sprite=\"characterlevelcoin 1\" index=0>"},
              {"Unknown raider", "0 <sprite=\"characterlevelcoin 1\" index=0>"},
              {"Unknown raider", "400 <sprite=\"characterlevelcoin 1\" index=0>"}};
  MonoGo* go = w->monoGo.Get();
  for (size_t i = 0; i < go->goList2.size(); ++i) {
    SCOPED_TRACE(i);
    engine::GameObject* row = go->goList2[i].Get();
    // Spare rows must be hidden; leaving the loop step here also keeps rows[i] within its three
    // entries.
    if (i >= 3) {
      EXPECT_FALSE(row->ActiveSelf());
      continue;
    }
    auto* parts = row->GetComponent<MonoGo>();
    auto* name = parts->goList[1]->GetComponent<engine::TextMesh>();
    EXPECT_EQ(name->text, rows[i].name);
    // text is what was stored and Shown() what gets drawn; they agree only if the field does not
    // interpret tags.
    EXPECT_EQ(name->Shown(), rows[i].name) << "drawn as written";
    EXPECT_EQ(parts->goList[2]->GetComponent<engine::TextMesh>()->text, rows[i].amount);
    EXPECT_FALSE(parts->goList[3]->ActiveSelf());
    EXPECT_FALSE(parts->goList[4]->ActiveSelf());
    auto* image = parts->goList[0]->GetComponent<UiImage>();
    EXPECT_EQ(image->sprite, nullptr) << "no picture to show";
  }
  EXPECT_EQ(engine::TextMesh::Shown(tagged), "Bob<b>") << "a rich text would have eaten the tag";
}
