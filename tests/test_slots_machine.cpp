/*
 * Plays the slot screen inside the test process and checks spins, bets, auto-spin, the banner for
 * empty spins, its video and purchase, and the HUD. The SlotMachine fixture puts new records
 * behind the global pointers and loads a root layer whose signals it collects in inputLayers.
 * Enter then sets a known deck, loads the screen and takes the machine actor; Tap, Hold and
 * PressBet run the controls' actions, Frames and Seconds step the engine, and the tests read the
 * records afterwards. Leave has to run before a second Enter. The plain tests at the edges check
 * the bet steps, the countdown text, the offline refills and the clamping of saved chips.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/layer_app.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/ads.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "raids/save_shield.h"
#include "shop/catalogue.h"
#include "shop/rewarded_ads.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"
#include "slots/slot_screen_hud.h"
#include "slots/slots_machine.h"
#include "slots/timer_slot_machine.h"
#include "tests/slot_outcomes.h"

namespace {

using engine::Entity;
using Enums::TypeCell;
using Enums::TypeSlot;

// The kind and symbol decide the pay, and the last three symbols are the line the reels stop on,
// so the two must agree. One small gold pays 10 per unit of the bet.
const SlotsSet kSmallGold = Outcome(TypeCell::single, TypeSlot::slotGold,
                                    {TypeSlot::slotRook, TypeSlot::slotGold, TypeSlot::slotEnergy});
// One big gold, 30 per unit of the bet.
const SlotsSet kBigGold = Outcome(TypeCell::single, TypeSlot::slotGoldBig,
                                  {TypeSlot::slotGoldBig, TypeSlot::slotSword, TypeSlot::slotSword});
// Three different symbols that pay nothing, used wherever a spin should change the spins and the
// deck but not the gold.
const SlotsSet kNoWin = Outcome(TypeCell::single, TypeSlot::slotSword,
                                {TypeSlot::slotSword, TypeSlot::slotRook, TypeSlot::slotGreen});
// Two big golds and a small one, 600 + 10 = 610 per unit of the bet.
const SlotsSet kTwoBig = Outcome(TypeCell::dual_gold_2big, TypeSlot::slotGold,
                                 {TypeSlot::slotGoldBig, TypeSlot::slotGold, TypeSlot::slotGoldBig});
// Pays no gold but puts a multiplying chip on the machine.
const SlotsSet kTripleGreen = Outcome(TypeCell::triple, TypeSlot::slotGreen,
                                      {TypeSlot::slotGreen, TypeSlot::slotGreen, TypeSlot::slotGreen});
// Pays a shield, which flies to its place first; the test of leaving early depends on that delay.
const SlotsSet kTripleRook = Outcome(TypeCell::triple, TypeSlot::slotRook,
                                     {TypeSlot::slotRook, TypeSlot::slotRook, TypeSlot::slotRook});

// The real slot screen over a root layer, frames stepped by hand; controls are
// used through the actions the touch controller would run.
class SlotMachine : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    engine::Jobs::SetInline(true);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    // From step 100 on the tutorial counts as done. At 99 the banner doesn't open.
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    SaveTimings_static::cooldowns.clear();
    SaveSlotMachineAdd1_static::ResetAllField();
    SaveNewC_static::crystal = 30;
    // The cap is a changeable global, and the spin display shows it as the second number of "49 /
    // 50".
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    // The banner puts a grant of its own on a catalogue product. The reset brings the catalogue's
    // grant back, whatever an earlier test left there.
    ConstProduct::Reset();
    auto& sm = engine::SceneManager::Get();
    // Without a backend there is no video to show, which is what the banner test expects by
    // default.
    engine::ads::Sdk::Get().SetBackend(nullptr);
    // The root scene's ad script, as the game has it.
    sm.LoadFromData("LayerApp", {{"layer", "LayerApp"},
                                 {"objects", {{{"name", "RewardedVideos"}, {"components", {{{"type", "IronSourceMono"}}}}}}}});
    // The callback captures the fixture, so the token must be reset before the fixture goes.
    layerSignals = sm.Find("LayerApp")->layer->Receive<SignalOnNewPhysicsLayer>(
        [this](const SignalOnNewPhysicsLayer& s) { inputLayers.push_back(s.nameLayer); });
  }
  // The subscription ends first, so unloading the scenes can't call back into the fixture. After
  // that the globals SetUp switched are put back for the other tests of this process.
  void TearDown() override {
    layerSignals.Reset();
    engine::ads::Sdk::Get().SetBackend(nullptr);
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    SaveTimings_static::cooldowns.clear();
    SaveSlotMachineAdd1_static::ResetAllField();
    ConstProduct::Reset();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // The deck must be in the record before the screen loads. The assertion ends just this helper,
  // so a failed load leaves machine null in the calling test.
  void Enter(std::vector<SlotsSet> deck) {
    DataSaveGame::inst->globalListSlots = std::move(deck);
    engine::SceneManager::Get().LoadNow("LayerSlotsMachine");
    machine = ActorSlotsMachine::inst.Get();
    ASSERT_NE(machine, nullptr);
    Frames(5);
  }
  // Unloads the screen at once. An outcome still on the reels is paid during this call, and the
  // machine pointer mustn't be used after it.
  void Leave() { engine::SceneManager::Get().UnloadNow("LayerSlotsMachine"); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(kDt);
  }
  // Rounds to the nearest frame. Without the half, 0.3 s could come out slightly under 18 frames
  // and be cut to 17.
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }

  MonoMouseOnTriggerEnter* Lever() { return machine->monoGo->goList[1]->GetComponent<MonoMouseOnTriggerEnter>(); }
  void Tap() { Lever()->action(machine->entity); }
  void Hold() { Lever()->actionOnTriggerStay2D(machine->entity); }
  // A press takes effect after a short delay, so the bet is worth reading once the 0.3 s have
  // passed.
  void PressBet() {
    auto* bet = machine->monoListButton->buttonList[0].Get();
    bet->Action()(machine->entity);
    Seconds(0.3f);
  }
  // One whole spin from the lever to its booked gold.
  void Spin() {
    Tap();
    // Long enough for the reels to stop, the prize to be given and the gold to be booked.
    Seconds(5.0f);
  }
  // Index 0 is the win display, 1 the spins left, 2 the refill caption and 3 the refill time.
  std::string Text(size_t i) { return machine->monoTxt->numParam[i]->text; }
  // Gives nullptr while no banner is up, which the tests use to check that it has gone.
  engine::GameObject* Banner() { return engine::ObjectOf(IDentity::banner_spin_zero_up); }
  // Index 0 closes the banner and 2 plays the video. A banner must be open, as the pointer from
  // Banner isn't checked here.
  MonoMouseOnTriggerEnterButton* BannerButton(size_t i) {
    return Banner()->GetComponent<MonoGo>()->goList[i]->GetComponent<MonoMouseOnTriggerEnterButton>();
  }

  int32_t Gold() const { return DataSaveGame::inst->valueGold; }
  int32_t Spins() const { return DataSaveSlotMachine::inst->RotationCount(); }

  // Set again by each Enter; after Leave it points to a destroyed actor.
  ActorSlotsMachine* machine = nullptr;
  engine::SignalToken layerSignals;
  // The names of the input layers in the order they were announced, with the current one at the
  // back.
  std::vector<std::string> inputLayers;
};

// Follows one spin from the deck to the gold, the reels, the texts and the refill queue; a second
// one shows which of these change again.
TEST_F(SlotMachine, ASpinStopsOnTheHeadPaysItAndStartsTheRefill) {
  Enter({kBigGold, kNoWin});
  Spin();
  EXPECT_EQ(Gold(), 30);
  EXPECT_EQ(Spins(), 49);
  // Fatal, since front() on an empty deck would be undefined.
  ASSERT_EQ(DataSaveGame::inst->globalListSlots.size(), 1u);
  EXPECT_EQ(DataSaveGame::inst->globalListSlots.front(), kNoWin) << "exactly the head left the deck";
  for (size_t i = 0; i < 3; ++i) {
    Entity centre = HelperReels::CentreSymbol(machine->entsCreator[i]);
    ASSERT_FALSE(centre.Empty());
    EXPECT_EQ(engine::World::Get().GetComp<ComponentSlot>(centre).typeSlot, kBigGold.arrWinLineSet[i]) << "reel " << i;
  }
  EXPECT_EQ(Text(0), "30") << "the win display shows the booked win";
  EXPECT_EQ(Text(1), "49 / 50");
  EXPECT_EQ(Text(2), "1 spins in: ");
  EXPECT_EQ(Text(3), "03:00") << "nothing counts the queue down on this bare screen";
  EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::mashine), 1);
  EXPECT_EQ(DataSaveSlotMachine::inst->x3Rotation, 1);
  Spin();
  EXPECT_EQ(Gold(), 30) << "no win, no gold";
  // Two spins are gone but one cooldown runs: the second spin finds the queue started and adds
  // nothing.
  EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::mashine), 1) << "a running refill is not queued twice";
}

TEST_F(SlotMachine, TheBetMultipliesAndAChipWonAtBetThreeIsWorthSix) {
  // The deck is in playing order: three spins at bet 3 and three at bet 1. The gold goes 30, then
  // 1860 with 610 x 3, then 2040 with 30 x 6, and at last 2050.
  Enter({kSmallGold, kTwoBig, kTripleGreen, kBigGold, kNoWin, kSmallGold});
  PressBet();
  PressBet();
  EXPECT_EQ(machine->TempX3Rotation(), 3);
  EXPECT_EQ(machine->monoListButton->buttonList[0]->gameObject->GetComponent<MonoTxt>()->numParam[0]->text, "Bet x3");
  Spin();
  EXPECT_EQ(Gold(), 30);
  Spin();
  EXPECT_EQ(Gold(), 30 + 1830);
  Spin();
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 1);
  ASSERT_EQ(DataSaveSlotMachine::inst->entsSlotsX2.size(), 1u) << "the chip landed on the machine";
  // A chip won at bet 3 multiplies by 6 and keeps that worth after the bet goes back to 1.
  EXPECT_EQ(engine::World::Get().GetComp<ComponentValue>(DataSaveSlotMachine::inst->entsSlotsX2[0]).intValue, 6);
  // Three spins at bet 3 cost three each.
  EXPECT_EQ(Spins(), 50 - 9);
  // Back to bet 1: the chip multiplies the next paying reward only.
  while (machine->TempX3Rotation() != 1) PressBet();
  Spin();
  EXPECT_EQ(Gold(), 1860 + 180);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 0);
  Spin();
  Spin();
  // The no-win spin adds nothing and the small gold pays a plain 10, as the chip is already spent.
  EXPECT_EQ(Gold(), 2040 + 10);
}

// The bet button's steps with the spins left.
TEST(BetButton, CyclesWithinTheSpinsLeft) {
  // With enough spins the bet goes 1, 2, 3 and back to 1. With 2 left it rises to 2 and stays
  // there, since 3 can't be paid, and with 1 or 0 left it stays at 1.
  struct Case {
    int32_t spins;
    int32_t from;
    std::vector<int32_t> presses;
  } cases[] = {
      {10, 1, {2, 3, 1, 2}},
      {2, 1, {2, 2, 2}},
      {1, 1, {1, 1}},
      {0, 1, {1}},
      {3, 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    int32_t bet = c.from;
    for (int32_t expected : c.presses) {
      // Each press starts from the result of the one before, as the button does.
      bet = ActorSlotsMachineSet::NextBet(bet, c.spins);
      EXPECT_EQ(bet, expected) << c.spins << " spins";
    }
  }
}

TEST(RefillCountdown, CaptionAndTime) {
  // A running refill gives both texts, with fractions of a second cut off: 179.2 reads 02:59. At
  // zero or below both are empty, so the display goes blank instead of showing 00:00.
  struct Case {
    float seconds;
    const char* caption;
    const char* time;
  } cases[] = {{180, "1 spins in: ", "03:00"},   {179.2f, "1 spins in: ", "02:59"}, {0, "", ""},
               {-3, "", ""},                      {3725, "1 spins in: ", "01:02:05"}};
  for (const Case& c : cases) {
    const auto [caption, time] = ActorSlotsMachineSet::Countdown(c.seconds);
    EXPECT_EQ(caption, c.caption) << c.seconds;
    EXPECT_EQ(time, c.time) << c.seconds;
  }
}

TEST_F(SlotMachine, HoldingTheLeverSpinsOnUntilATapOrTheSpinsRunShort) {
  DataSaveSlotMachine::inst->RotationCount(6);
  // Twenty heads for six spins: the spins have to run out first, not the deck.
  Enter(std::vector<SlotsSet>(20, kNoWin));
  Hold();
  Frames(2);
  EXPECT_TRUE(machine->onAutoSlot);
  EXPECT_TRUE(machine->onOnePass);
  Seconds(8.0f);
  const int32_t left = Spins();
  // Within 8 s at least two of the six spins are spent after a single hold.
  EXPECT_LE(left, 4) << "auto-spin spins by itself";
  Tap();
  EXPECT_FALSE(machine->onAutoSlot);
  // The tap stops the next spin, not the one already turning, so that one gets 5 s to finish
  // before the count is read.
  Seconds(5.0f);
  const int32_t after = Spins();
  Seconds(6.0f);
  EXPECT_EQ(Spins(), after) << "stopped";
  // Holding again runs until the spins are below the bet.
  Hold();
  Seconds(30.0f);
  // At bet 1 the machine spins down to 0 and switches auto-spin off by itself.
  EXPECT_EQ(Spins(), 0);
  EXPECT_FALSE(machine->onAutoSlot);
  Hold();
  EXPECT_FALSE(machine->onAutoSlot) << "no hold without spins";
}

// When the banner opens: after a win that leaves the spins below the bet, once the tutorial is done.
TEST_F(SlotMachine, BannerConditions) {
  // The spins are those before the pull. Bet 3 with 5 spins leaves 2, less than the bet, so the
  // banner opens; bet 1 with 6 leaves 5 and it stays shut.
  struct Case {
    const char* name;
    int32_t step, spins, bet;
    bool opens;
  } cases[] = {
      {"last spin spent", 100, 1, 1, true},
      {"tutorial not done", 99, 1, 1, false},
      {"spins to spare", 100, 6, 1, false},
      {"bet 3 leaves 2", 100, 5, 3, true},
      {"bet 2 leaves 1", 100, 3, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->tooltipStep = c.step;
    DataSaveSlotMachine::inst->RotationCount(c.spins);
    Enter(std::vector<SlotsSet>(5, kNoWin));
    while (machine->TempX3Rotation() != c.bet) PressBet();
    Spin();
    // The banner comes after the win step, so it gets 2 s on top of the spin.
    Seconds(2.0f);
    EXPECT_EQ(machine->bannerOpen, c.opens);
    EXPECT_EQ(Banner() != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(inputLayers.back(), "UI_Shop");
      // The 2 spins left can't pay bet 3, so the machine itself has gone back to 1.
      EXPECT_EQ(machine->TempX3Rotation(), 1) << "the short count switched the bet back";
    }
    // The next case loads the screen again, and the cleared list keeps this case's layer names out
    // of its checks.
    Leave();
    inputLayers.clear();
  }
}

// The banner follows a spin that uses up the spins; entering with 0 isn't enough. The refused
// lever leaves the head in the deck.
TEST_F(SlotMachine, EnteringWithNoSpinsOpensNoBannerAndTheLeverRefuses) {
  DataSaveSlotMachine::inst->RotationCount(0);
  Enter({kSmallGold});
  Spin();
  Seconds(2.0f);
  EXPECT_FALSE(machine->bannerOpen);
  EXPECT_EQ(DataSaveGame::inst->globalListSlots.size(), 1u) << "nothing played";
  EXPECT_EQ(Gold(), 0);
}

TEST_F(SlotMachine, TheBannerClosesBuysAndGivesItsGrantBack) {
  // The purchase costs 35 of these 100 crystals, which leaves 65.
  SaveNewC_static::crystal = 100;
  DataSaveSlotMachine::inst->RotationCount(1);
  Enter(std::vector<SlotsSet>(3, kNoWin));
  Spin();
  Seconds(2.0f);
  ASSERT_TRUE(machine->bannerOpen);
  EXPECT_FALSE(BannerButton(2)->interactable()) << "no video by default";
  EXPECT_EQ(Banner()->GetComponent<MonoTxt>()->txtButtons[0]->text, "No video available");

  // Buying for crystals grants exactly 200 spins, once.
  auto* crystalBuy = Banner()->FindChild("bannerBuyCrystal")->GetComponent<MonoMouseOnTriggerEnterButton>();
  ASSERT_TRUE(crystalBuy->interactable());
  crystalBuy->Action()(machine->entity);
  Seconds(1.0f);
  EXPECT_EQ(Spins(), 200);
  EXPECT_EQ(SaveNewC_static::crystal, 65);
  EXPECT_FALSE(machine->bannerOpen);
  EXPECT_EQ(Banner(), nullptr);
  EXPECT_EQ(inputLayers.back(), "LayerSlotsMachine");
  // Calling the product's grant directly stands for a purchase made elsewhere. The product is
  // shared, so a banner that didn't give the grant back would still be called here after it is
  // gone. The catalogue's own 200 take 200 to 400.
  ConstProduct::products().Find("spin_zero_up")->profitAction();
  EXPECT_EQ(Spins(), 400) << "a later purchase is not this banner's: it gets the catalogue's spins";
  EXPECT_EQ(Banner(), nullptr);

  // Spend down to nothing again, then close: no spins, input back at once.
  DataSaveSlotMachine::inst->RotationCount(1);
  // A fresh deck, so the second round doesn't depend on what the first one used up.
  DataSaveGame::inst->globalListSlots = std::vector<SlotsSet>(3, kNoWin);
  Spin();
  Seconds(2.0f);
  ASSERT_TRUE(machine->bannerOpen);
  BannerButton(0)->Action()(machine->entity);
  Seconds(0.3f);
  EXPECT_FALSE(machine->bannerOpen);
  EXPECT_EQ(Spins(), 0);
  EXPECT_EQ(inputLayers.back(), "LayerSlotsMachine");
  // Closing without buying must hand the grant back just as the purchase did: 0 + 200.
  ConstProduct::products().Find("spin_zero_up")->profitAction();
  EXPECT_EQ(Spins(), 200) << "the banner's grant went with it; the catalogue's is back";
}

// The banner is gone with its screen but the purchase was paid: its spins still come.
TEST_F(SlotMachine, APurchaseAfterTheScreenWentStillGrantsItsSpins) {
  DataSaveSlotMachine::inst->RotationCount(1);
  Enter(std::vector<SlotsSet>(3, kNoWin));
  Spin();
  Seconds(2.0f);
  ASSERT_TRUE(machine->bannerOpen);
  Leave();
  // Makes sure the banner and the machine are really gone before the grant runs. The grant must
  // therefore not reach for either of them.
  engine::SceneManager::Get().FlushDestroyed();
  EXPECT_NO_FATAL_FAILURE(ConstProduct::products().Find("spin_zero_up")->profitAction());
  EXPECT_EQ(Spins(), 200);
}

// The video button on the main machine's banner: the stand-in video's three
// endings and the default with no videos. Only a watched video pays, always
// the main machine; every ending gives the slot screen its input back.
TEST_F(SlotMachine, TheVideoButtonPaysOnlyAWatchedVideoAndGivesTheInputBack) {
  // One ending of the video per row. The expected time is built from the test video's own length,
  // or the part of it played before an early close, with half a second added.
  struct Case {
    const char* name;
    bool testVideos;
    engine::ads::Outcome next;
    bool buttonLive;
    float endsAfter;  // seconds from the press to the input coming back
    int32_t spins;
  } cases[] = {
      {"watched", true, engine::ads::Outcome::Rewarded, true, engine::ads::TestVideo::kSeconds + 0.5f, 10},
      {"closed early", true, engine::ads::Outcome::Closed, true,
       engine::ads::TestVideo::kSeconds * engine::ads::TestVideo::kCloseAt + 0.5f, 0},
      {"failed to show", true, engine::ads::Outcome::ShowFailed, true, 0.5f, 0},
      {"no videos", false, engine::ads::Outcome::Rewarded, false, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend(c.testVideos ? "test" : "none"));
    // With the "none" backend there is no test video to set up, and the pointer is null.
    if (auto* v = engine::ads::CurrentTestVideo()) v->SetNext(c.next);
    DataSaveSlotMachine::inst->RotationCount(1);
    // Kept to show that the reward went to the main machine's spins and not to the gold machine's.
    const int32_t goldSpins = DataSaveMachineGold::inst->rotationCount();
    Enter(std::vector<SlotsSet>(4, kNoWin));
    Spin();
    Seconds(2.0f);
    ASSERT_TRUE(machine->bannerOpen);
    ASSERT_EQ(BannerButton(2)->interactable(), c.buttonLive);
    if (c.buttonLive) {
      // Cleared before the press, so any name in the list afterwards was announced after the video
      // button was pressed.
      inputLayers.clear();
      BannerButton(2)->Action()(machine->entity);
      Seconds(0.3f);  // the button's press lands
      // The banner closes with the press, but that mustn't give the input back while the video is
      // running.
      EXPECT_FALSE(machine->bannerOpen);
      // Together with the 0.3 s above, the first check falls 0.05 s before the expected time and
      // the second 0.35 s after it. A watched video must thus still hold the input at kSeconds +
      // 0.45 s and have returned it by kSeconds + 0.85 s.
      Seconds(c.endsAfter - 0.35f);
      EXPECT_TRUE(inputLayers.empty()) << "the video still has the screen";
      EXPECT_EQ(Spins(), 0);
      Seconds(0.4f);
      ASSERT_FALSE(inputLayers.empty());
      EXPECT_EQ(inputLayers.back(), "LayerSlotsMachine");
    } else {
      EXPECT_EQ(Banner()->GetComponent<MonoTxt>()->txtButtons[0]->text, "No video available");
      // The video button is dead in this case, so the banner is closed by hand.
      BannerButton(0)->Action()(machine->entity);
      Seconds(0.3f);
    }
    EXPECT_EQ(Spins(), c.spins);
    EXPECT_EQ(DataSaveMachineGold::inst->rotationCount(), goldSpins) << "the gold machine's spins are not the video's";
    Leave();
  }
}

// Leaving in the middle of a spin pays what the reels were stopping on.
TEST_F(SlotMachine, LeavingDuringASpinPaysAndBooksItsOutcome) {
  // The times pick three moments of a spin: the reels turning, the prize on its way to its place,
  // and the pull not yet taken.
  struct Case {
    const char* name;
    SlotsSet head;
    float leaveAfter;
    int32_t gold;
    int32_t shields;
  } cases[] = {
      {"reels turning", kTwoBig, 1.0f, 610, 0},
      {"shield in the air", kTripleRook, 3.6f, 0, 1},
      {"before the pull took", kTwoBig, 0.1f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records outlive the screen, so each case puts gold, shields, spins and cooldowns back
    // before it enters.
    DataSaveGame::inst->valueGold = 0;
    DataSaveShield::inst->ShieldRook(0);
    DataSaveSlotMachine::inst->RotationCount(50);
    SaveTimings_static::cooldowns.clear();
    Enter({c.head, kNoWin});
    Tap();
    Seconds(c.leaveAfter);
    // Whether the pull took is read from the spins, not assumed from the time. Spin, head and
    // refill then have to agree: all three changed or none of them.
    const bool spent = Spins() == 49;
    Leave();
    EXPECT_EQ(Gold(), c.gold);
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.shields);
    EXPECT_EQ(DataSaveGame::inst->globalListSlots.size(), spent ? 1u : 2u) << "the head goes with the spin that paid it";
    EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::mashine), spent ? 1 : 0);
    // No gold may stay pending, as no screen is left that would book it.
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
    EXPECT_EQ(DataSaveSlotMachine::inst->x3Rotation, 1);
  }
}

// Below step 7 the tutorial rigs the line; without its actor the deck plays as usual.
TEST_F(SlotMachine, WithoutTheTutorialActorTheDeckPlays) {
  // At step 3 the line would be chosen by the tutorial, but its actor isn't loaded here, so the
  // deck's head must both pay and show on the reels.
  DataSaveGame::inst->tooltipStep = 3;
  Enter({kBigGold});
  Spin();
  EXPECT_EQ(Gold(), 30);
  Entity centre = HelperReels::CentreSymbol(machine->entsCreator[0]);
  EXPECT_EQ(engine::World::Get().GetComp<ComponentSlot>(centre).typeSlot, TypeSlot::slotGoldBig);
}

TEST_F(SlotMachine, SavedChipsArePlacedAtTheirPositionsAndNeverPastThem) {
  // Twelve chips are saved for nine places. The first and the last position are checked, so a chip
  // placed past the end or out of line shows up.
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 12;
  Enter({kSmallGold});
  const auto& chips = DataSaveSlotMachine::inst->entsSlotsX2;
  ASSERT_EQ(chips.size(), 9u);
  EXPECT_EQ(engine::ObjectOf(chips[0])->Position(), (engine::Vec3{400.5f, 1460.5f, 0}));
  EXPECT_EQ(engine::ObjectOf(chips[8])->Position(), (engine::Vec3{578.8f, 1460.5f, 0}));
  // Chips from the save come back with the worth 2; the saved record holds just their number.
  EXPECT_EQ(engine::World::Get().GetComp<ComponentValue>(chips[0]).intValue, 2);
}

// The same screen seen through its HUD actor, which has texts of its own apart from the machine's.
// Index 0 is the gold, 2 the crystals and 3 the raid time.
class SlotScreenHud : public SlotMachine {
 protected:
  ActorUI_SlotsMachine* Hud() { return IDentity::actorUI_SlotsMachine.Get(); }
  std::string HudText(size_t i) { return Hud()->monoTxt->numParam[i]->text; }
};

TEST_F(SlotScreenHud, BooksEveryPendingAmountAtOnceAndCountsItUp) {
  DataSaveGame::inst->valueGold = 1000;
  Enter({kNoWin});
  // Written straight into the pending field, which is where a reward leaves its gold.
  DataSaveSlotMachine::inst->valueTempGold = 600;
  Frames(1);
  EXPECT_EQ(Gold(), 1600);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  Frames(1);
  EXPECT_EQ(Text(0), "600") << "the machine's win display";
  // The record is right after one frame, but the shown number climbs for about 2 s before it
  // reaches 1600.
  Seconds(2.1f);
  EXPECT_EQ(HudText(0), "1600");
  // The same amount twice in a row is booked twice.
  DataSaveSlotMachine::inst->valueTempGold = 10;
  Frames(1);
  // The amount is booked and cleared in the frame between, so an equal second amount must count
  // again. Booking on a change of value alone would lose it and end at 1610.
  DataSaveSlotMachine::inst->valueTempGold = 10;
  Frames(1);
  EXPECT_EQ(Gold(), 1620);
  DataSaveSlotMachine::inst->valueTempGold = -20;
  Frames(1);
  EXPECT_EQ(Gold(), 1600) << "a payment is booked too";
}

TEST_F(SlotScreenHud, ShowsShieldsRaidTimeAndCrystals) {
  DataSaveShield::inst->ShieldRook(2);
  HelperData::SetNewCooldown(IDcooldowns::attack, Cooldown(75.4f, true, false));
  SaveNewC_static::crystal = 44;
  Enter({kNoWin});
  std::vector<bool> shown;
  // One object per shield place; with two shields the first two are switched on.
  for (auto& s : Hud()->monoGo->goList2[3]->GetComponent<MonoGo>()->goList2) shown.push_back(s->ActiveSelf());
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));
  // A few frames may have passed since 75.4 s was set, so the last digit is left open.
  EXPECT_EQ(HudText(3).substr(0, 4), "01:1");
  EXPECT_EQ(HudText(2), "44");
  SaveTimingsQueues::Peek(IDcooldowns::attack)->timer = 7200;
  Frames(2);
  // Counted in minutes alone, two hours would begin with 120 and fail here.
  EXPECT_EQ(HudText(3).substr(0, 5), "02:00") << "hours are kept";
}

TEST_F(SlotScreenHud, TheShopButtonOpensTheShopAndItsCloseButtonGivesTheInputBack) {
  Enter({kNoWin});
  auto* shop = Hud()->monoGo->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>();
  ASSERT_NE(shop, nullptr);
  shop->Action()(Hud()->entity);
  Seconds(0.3f);
  // Searches the scene anew at each call. A destroyed panel can still be listed for a while, so
  // those are passed over and a closed shop gives nullptr.
  auto panel = [] {
    engine::GameObject* found = nullptr;
    engine::SceneManager::Get().Find("LayerSlotsMachine")->ForEachObject([&](engine::GameObject& o) {
      if (o.name == "UI_Shop" && !o.Destroyed()) found = &o;
    });
    return found;
  };
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(inputLayers.back(), "UI_Shop");
  auto* close = panel()->GetComponent<MonoGo>()->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>();
  ASSERT_NE(close, nullptr);
  close->Action()(Hud()->entity);
  Seconds(0.5f);
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(inputLayers.back(), "LayerSlotsMachine");
  // A button that stayed locked after its first press would let the player into the shop just
  // once.
  EXPECT_TRUE(shop->interactable()) << "the shop opens again";
}

// Refills fall due at the timer and then every 180 s, and count when they lie strictly inside the
// absence. With 100 and 400 these are 100 and 280, so 2; an absence of exactly 280 gives 1. A very
// long absence stops at 100.
TEST(TimerSlotMachine, AbsenceCreditsOneSpinPerStepBelowIt) {
  struct Case {
    float timer, offline;
    int32_t refills;
  } cases[] = {{100, 400, 2}, {100, 280, 1}, {0, 400, 3}, {400, 100, 0}, {100, 100, 0}, {0, 1e9f, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(ActorTimerSlotMachineAI::RefillsIn(c.timer, c.offline), c.refills) << c.timer << " " << c.offline;
}

}  // namespace

namespace {

// More chips saved than the machines have places for read as a full set of places.
TEST(SlotRecords, SavedChipCountsAreClampedToTheirPlacesOnRead) {
  // The main machine has 9 places and the gold one 21. Counts above that, up to the largest int,
  // are cut to the places, and a negative count reads as 0.
  struct Case {
    int32_t main, gold;
    int32_t mainRead, goldRead;
  } cases[] = {{3, 4, 3, 4}, {9, 21, 9, 21}, {10, 22, 9, 21}, {2147483647, -5, 9, 0}};
  // The process number in the name keeps test processes running at the same time out of each
  // other's files.
  auto dir = std::filesystem::temp_directory_path() / ("tarvelle-chips-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  for (const Case& c : cases) {
    SaveSlotMachineAdd1 written;
    written.numSlotMachineX2 = c.main;
    written.numGoldSlotMachineX6 = c.gold;
    ASSERT_TRUE(HelperSaving::Save(written, "SaveSlotMachineAdd1"));
    // The too large counts go to disk unchanged; loading them back through a new record is what
    // clamps them and fills the static fields read below.
    SaveSlotMachineAdd1().EnableApp();
    EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, c.mainRead) << c.main;
    EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, c.goldRead) << c.gold;
  }
  // The static counts would otherwise reach the next test in this process as saved chips.
  SaveSlotMachineAdd1_static::ResetAllField();
  std::filesystem::remove_all(dir);
}

}  // namespace
