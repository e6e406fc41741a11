/*
 * Drives the gold slot machine, its shop panel, its refill timer and its entry button through
 * engine scenes, with frames stepped by hand so that simulated time is exact. Fixtures first put
 * fresh save objects and cleared static stores in place, then load a scene; the tests call a
 * button's stored action, step frames and read the result back from save data, entities and texts.
 * Save data and cooldowns are global, so a test that loops over cases resets what the previous
 * case changed. Plain tests beside the fixtures check the pure helpers for coin counts, captions,
 * rigging and refill steps at their boundaries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/moves.h"
#include "raids/save_shield.h"
#include "shop/shop_buttons.h"
#include "slots/button_to_mashine_gold.h"
#include "slots/const_gold_mashine.h"
#include "slots/reels.h"
#include "slots/slots_machine_gold.h"
#include "slots/timer_machine_gold.h"
#include "tests/slot_outcomes.h"

namespace {

using engine::Entity;
using Enums::TypeCell;
using Enums::TypeSlot;

// Pays 3000 in these tests. It is the deck's head wherever a deck outcome must be told apart from
// the rigged one, which pays no gold.
const SlotsSet kTripleGold = Outcome(TypeCell::triple, TypeSlot::slotGold,
                                     {TypeSlot::slotGold, TypeSlot::slotGold, TypeSlot::slotGold});
// One gold cell on the middle reel, which pays 100. The small amount makes repeated and multiplied
// wins easy to count: four give 400, one with a chip gives 6000.
const SlotsSet kGoldSmallGold = Outcome(TypeCell::single, TypeSlot::slotGold,
                                    {TypeSlot::slotRook, TypeSlot::slotGold, TypeSlot::slotEnergy});
// Pays no gold but adds one chip to numGoldSlotMachineX6.
const SlotsSet kGoldTripleGreen = Outcome(TypeCell::triple, TypeSlot::slotGreen,
                                      {TypeSlot::slotGreen, TypeSlot::slotGreen, TypeSlot::slotGreen});
// Three different symbols and no win. It usually sits last in a deck, so that a deck of one
// afterwards proves that exactly one outcome per spin was taken.
const SlotsSet kGoldNoWin = Outcome(TypeCell::single, TypeSlot::slotSword,
                                {TypeSlot::slotSword, TypeSlot::slotRook, TypeSlot::slotGreen});

// Shared by the fixtures as a protected base, so each test body can advance the engine without a
// real clock.
class Frames {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;
  // A large dt lets a test cross hours in a few frames, and a dt of zero runs the actors' logic
  // without charging time to a countdown.
  static void Step(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(dt);
  }
  // Adding 0.5 before the cast rounds to the nearest frame, so a quotient just under a whole
  // number does not lose one. For example 0.6 s gives 36 frames and 5 s gives 300.
  static void Seconds(float s) { Step(static_cast<int>(s / kDt + 0.5f)); }
};

// The real gold machine's screen over a root layer, frames stepped by hand; the
// lever is pulled through the action the touch controller would run.
class GoldMachine : public ::testing::Test, protected Frames {
 protected:
  // The save objects must exist before a machine screen loads, because the screen works on these
  // global instances. The cooldown store and the chip counters are static and outlive a test, so
  // they are cleared here as well as in TearDown.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    engine::Jobs::SetInline(true);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    // Any step other than 19 keeps the rigged spin out; tests that want it set 19 themselves.
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    SaveTimings_static::cooldowns.clear();
    SaveSlotMachineAdd1_static::ResetAllField();
    SaveNewC_static::crystal = 30;
    engine::Analytics::Get().ClearHistory();
    // The root layer stays loaded under the machine's screen. The coins of a win are found in this
    // scene, not in the machine's own.
    engine::SceneManager::Get().LoadFromData("LayerApp", {{"layer", "LayerApp"}});
  }
  // Scenes go first, while the save objects still exist, since unloading a machine in mid-spin
  // pays and books its outcome. The static stores are cleared after that, because the same unload
  // can also queue a refill or add a chip.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    SaveTimings_static::cooldowns.clear();
    SaveSlotMachineAdd1_static::ResetAllField();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // The deck and the spin count are written before the load, so the screen starts up with them.
  // The five frames let it settle before the first pull. Calling this again after Leave gives a
  // new machine and refreshes the pointer.
  void Enter(std::vector<SlotsSet> deck, int32_t goldSpins = 1) {
    DataSaveGame::inst->globalListSlots = std::move(deck);
    DataSaveMachineGold::inst->rotationCount(goldSpins);
    engine::SceneManager::Get().LoadNow("LayerSlotMachineGold");
    machine = ActorSlotsMachineGold::inst.Get();
    ASSERT_NE(machine, nullptr);
    Step(5);
  }
  void Leave() { engine::SceneManager::Get().UnloadNow("LayerSlotMachineGold"); }

  // Runs the action stored on the lever, goList[0], with no touch or hit test. No frame is stepped
  // here, so the caller decides at which moment of the spin it looks or interferes.
  void Pull() { machine->monoGo->goList[0]->GetComponent<MonoMouseOnTriggerEnter>()->action(machine->entity); }
  // One whole spin from the lever to its win.
  void Spin() {
    Pull();
    Seconds(5.0f);
  }
  // Gold the machine has won: booked, or still pending for the HUD.
  static int32_t Won() { return DataSaveGame::inst->valueGold + DataSaveSlotMachine::inst->valueTempGold; }
  static int32_t GoldSpins() { return DataSaveMachineGold::inst->rotationCount(); }
  static size_t Deck() { return DataSaveGame::inst->globalListSlots.size(); }
  // Index 0 is the win display, 1 the spins as "left / maximum" and 3 the refill countdown.
  std::string Text(size_t i) { return machine->monoTxt->numParam[i]->text; }
  // A reel without a centre symbol gives TypeSlot::none, so a comparison fails cleanly instead of
  // reading a component from an empty entity.
  TypeSlot Centre(size_t reel) {
    Entity s = HelperReels::CentreSymbol(machine->entsCreator[reel]);
    return s.Empty() ? TypeSlot::none : engine::World::Get().GetComp<ComponentSlot>(s).typeSlot;
  }
  // Only the Metrics sink is counted, so the same event recorded for another sink would not raise
  // the number. The history is cleared in SetUp, which makes this a count for the current test.
  static int RunEvents() {
    int n = 0;
    for (const auto& e : engine::Analytics::Get().History())
      if (e.sink == engine::AnalyticsSink::Metrics && e.name == "custom_run_gold_mashine") ++n;
    return n;
  }

  // Not owned: the actor belongs to the loaded screen. After Leave the pointer must not be used
  // until Enter has set it again.
  ActorSlotsMachineGold* machine = nullptr;
};

// Two different outcomes in the deck let the test see which one was taken. The second half pulls
// again with no spin left and checks that nothing but the animation has changed.
TEST_F(GoldMachine, TheDailySpinPaysTheGoldColumnAtBetTenAndQueuesADayOfRefill) {
  Enter({kTripleGold, kGoldNoWin});
  EXPECT_EQ(DataSaveSlotMachine::inst->x3Rotation, 10) << "the screen's bet";
  EXPECT_EQ(Text(1), "1 / 1");
  EXPECT_EQ(Text(3), "") << "nothing queued yet";
  Spin();
  EXPECT_EQ(DataSaveGame::inst->valueGold, 3000) << "triple gold on the gold machine, booked by the HUD";
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
  EXPECT_EQ(Text(0), "3000") << "the win display shows the booked win";
  EXPECT_EQ(GoldSpins(), 0);
  ASSERT_EQ(Deck(), 1u);
  EXPECT_EQ(DataSaveGame::inst->globalListSlots.front(), kGoldNoWin) << "exactly the head left the deck";
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Centre(i), TypeSlot::slotGold) << "reel " << i;
  EXPECT_EQ(Text(1), "0 / 1");
  // ASSERT rather than EXPECT, because the next lines dereference the head of this queue.
  ASSERT_EQ(SaveTimingsQueues::Count(IDcooldowns::goldMashine), 1);
  EXPECT_EQ(SaveTimingsQueues::Peek(IDcooldowns::goldMashine)->timer, Const_GoldMashine::rotationTimerMax);
  EXPECT_TRUE(SaveTimingsQueues::Peek(IDcooldowns::goldMashine)->offlineLive);
  EXPECT_EQ(Text(3), "24:00:00") << "nothing counts the queue down on this bare screen";
  EXPECT_EQ(RunEvents(), 1);
  EXPECT_EQ(machine->animator->CurrentState(), "Anim_button_ShopGoldMashine") << "the last spin calls for the shop";

  // Out of spins: the lever only says so.
  Pull();
  // Two frames are enough for the refusal to show in the animator; the state is read before the
  // animation can move on.
  Step(2);
  EXPECT_EQ(machine->animator->CurrentState(), "AnimSlotsMachineNotAvailable");
  // Waits as long as a whole spin, so that a spin wrongly started by the refused pull would have
  // paid and shown up in the checks below.
  Seconds(5.0f);
  EXPECT_EQ(Won(), 3000);
  EXPECT_EQ(Deck(), 1u);
  EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::goldMashine), 1) << "a running refill is not queued twice";
  EXPECT_EQ(RunEvents(), 1) << "only pulls that start the reels are reported";
  EXPECT_EQ(DataSaveSlotMachine::inst->x3Rotation, 10);
}

TEST_F(GoldMachine, APullWhileTheReelsTurnSpendsAndQueuesNothing) {
  // With two spins in hand the second pull cannot be refused for want of spins, so the refusal
  // must come from the turning reels.
  Enter({kGoldSmallGold, kGoldNoWin}, 2);
  Pull();
  Seconds(0.6f);
  ASSERT_TRUE(machine->ReelsMoving());
  Pull();
  Step(2);
  EXPECT_EQ(machine->animator->CurrentState(), "AnimSlotsMachineNotAvailable");
  Seconds(5.0f);
  // Two spins less the one that ran. A second accepted pull would leave 0 spins, an empty deck and
  // two run events.
  EXPECT_EQ(GoldSpins(), 1);
  EXPECT_EQ(Deck(), 1u);
  EXPECT_EQ(Won(), 100);
  EXPECT_EQ(RunEvents(), 1);
}

TEST_F(GoldMachine, AChipWonHereIsWorthSixtyAndMultipliesTheNextPayingSpin) {
  // Three spins in one visit: the first wins the chip, the second wins nothing and must leave it
  // alone, the third wins 100 and uses it up.
  Enter({kGoldTripleGreen, kGoldNoWin, kGoldSmallGold}, 3);
  Spin();
  EXPECT_EQ(Won(), 0);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 1);
  ASSERT_EQ(DataSaveSlotMachine::inst->entsSlotsX6.size(), 1u) << "the chip landed on the machine";
  // The factor is read from the chip's own entity as well as from the later payout, so a wrong
  // value and a wrong multiplication fail separately.
  EXPECT_EQ(engine::World::Get().GetComp<ComponentValue>(DataSaveSlotMachine::inst->entsSlotsX6[0]).intValue, 60);
  EXPECT_TRUE(DataSaveSlotMachine::inst->entsSlotsX2.empty());
  Spin();
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 1) << "a spin without a win keeps the chip";
  Spin();
  EXPECT_EQ(Won(), 100 * 60);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 0);
}

// Beyond the 21 places (chips won in this run; a file is read as at most 21)
// no chip is placed where there is no place.
TEST_F(GoldMachine, SavedChipsStandOnTheirPlaceAndNoMoreThanThePlaces) {
  // One count below the limit, one exactly on it and one above it: 3 shows 3 chips, 21 shows 21
  // and 30 shows 21.
  for (int32_t saved : {3, 21, 30}) {
    // Set before Enter, because the screen places its chips from the saved count as it starts.
    SaveSlotMachineAdd1_static::numGoldSlotMachineX6 = saved;
    Enter({kGoldNoWin});
    const int32_t shown = std::min(saved, 21);
    EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, saved) << "the count keeps what was won";
    // Also shows that the list does not carry over between visits: with the first pass's 3 chips
    // still in it, the second pass would find 24.
    ASSERT_EQ(DataSaveSlotMachine::inst->entsSlotsX6.size(), static_cast<size_t>(shown));
    for (Entity chip : DataSaveSlotMachine::inst->entsSlotsX6) {
      EXPECT_EQ(engine::World::Get().GetComp<ComponentValue>(chip).intValue, 60);
      // The same point is expected for each chip, whatever its index in the list.
      const engine::Vec3 at = engine::ObjectOf(chip)->Position();
      EXPECT_NEAR(at.x, 526.5f, 1e-3f);
      EXPECT_NEAR(at.y, 1435.134f, 1e-3f);
    }
    Leave();
  }
}

// The tutorial's rigged spin at step 19: the last gold spin stops on three
// greens and pays the triple green; the choice is made when the spin starts, so
// a count or a step that changes while the reels turn cannot part them.
TEST_F(GoldMachine, TheRiggedSpinStopsOnGreensAndPaysTheChipWhateverChangesMidSpin) {
  // The deck's head is always triple gold, so the two outcomes cannot be confused: a rigged spin
  // shows greens, adds a chip and pays 0, an ordinary one shows gold, adds no chip and pays 3000.
  struct Case {
    const char* what;
    int32_t spinsAtStart;
    int32_t stepAtStart;
    int32_t spinsAddedMidSpin;
    int32_t stepMidSpin;
    bool rigged;
  } cases[] = {
      {"last spin at step 19", 1, 19, 0, 19, true},
      {"a refill lands while the reels turn", 1, 19, 1, 19, true},
      {"the step moves on while the reels turn", 1, 19, 0, 20, true},
      {"two spins left", 2, 19, 0, 19, false},
      {"the count drops to 1 only during the spin", 2, 19, -1, 19, false},
      {"another step", 1, 18, 0, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so chips, cooldowns and gold from the previous case
    // are cleared here. A chip left over would multiply the next 3000.
    SaveSlotMachineAdd1_static::ResetAllField();
    SaveTimings_static::cooldowns.clear();
    DataSaveGame::inst->valueGold = 0;
    DataSaveGame::inst->tooltipStep = c.stepAtStart;
    Enter({kTripleGold, kGoldNoWin}, c.spinsAtStart);
    Pull();
    Seconds(0.6f);
    // Confirms that the changes below really fall inside the spin; otherwise the case would prove
    // nothing about when the choice is made.
    ASSERT_TRUE(machine->SpinOpen());
    // The change is added to the count as it stands now, after the pull, so it does not depend on
    // when the machine takes its spin off.
    DataSaveMachineGold::inst->rotationCount(GoldSpins() + c.spinsAddedMidSpin);
    DataSaveGame::inst->tooltipStep = c.stepMidSpin;
    // Together with the 0.6 s before, this makes 5.1 s, about the length that Spin allows for a
    // whole run.
    Seconds(4.5f);
    const TypeSlot shown = c.rigged ? TypeSlot::slotGreen : TypeSlot::slotGold;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Centre(i), shown) << "reel " << i;
    EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, c.rigged ? 1 : 0);
    EXPECT_EQ(Won(), c.rigged ? 0 : 3000);
    EXPECT_EQ(Deck(), 1u) << "the deck's head is used up either way";
    Leave();
  }
}

TEST_F(GoldMachine, FourDeckSpinsThenTheRiggedOneAtStepNineteenWithFiveSpins) {
  DataSaveGame::inst->tooltipStep = 19;
  // Five wins of 100 are in the deck but only four are paid. The fifth spin starts with one spin
  // left, becomes the rigged one and still uses up its deck entry, so 6 - 5 = 1 outcome remains.
  Enter({kGoldSmallGold, kGoldSmallGold, kGoldSmallGold, kGoldSmallGold, kGoldSmallGold, kGoldNoWin}, 5);
  for (int i = 0; i < 4; ++i) Spin();
  EXPECT_EQ(Won(), 400) << "each win booked";
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 0);
  Spin();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Centre(i), TypeSlot::slotGreen);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 1);
  EXPECT_EQ(Deck(), 1u);
}

// Leaving during a spin: the outcome the reels were showing is paid and booked
// before the screen goes, and the refill is queued.
TEST_F(GoldMachine, LeavingMidSpinPaysAndBooksTheShownOutcome) {
  // Both cases start from the same deck and a single spin; the tutorial step alone decides whether
  // 3000 gold or one chip is due.
  struct Case {
    const char* what;
    int32_t step;
    int32_t gold;
    int32_t chips;
  } cases[] = {{"a deck outcome", 100, 3000, 0}, {"the rigged spin", 19, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveSlotMachineAdd1_static::ResetAllField();
    SaveTimings_static::cooldowns.clear();
    DataSaveGame::inst->valueGold = 0;
    DataSaveGame::inst->tooltipStep = c.step;
    Enter({kTripleGold, kGoldNoWin}, 1);
    Pull();
    Seconds(0.6f);
    ASSERT_TRUE(machine->SpinOpen());
    // No frame is stepped between this and the checks, so paying, booking and queueing must all
    // happen inside the unload itself.
    Leave();
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.gold) << "booked, not left pending";
    EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 0);
    EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, c.chips);
    EXPECT_EQ(GoldSpins(), 0);
    EXPECT_EQ(Deck(), 1u);
    EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::goldMashine), 1);
    // The bet of ten belongs to this screen and is back at 1 once the screen is gone.
    EXPECT_EQ(DataSaveSlotMachine::inst->x3Rotation, 1);
    EXPECT_EQ(IDentity::actorSlotsMachineParent.Get(), nullptr);
  }
}

// The fountain's coins: whole batches of six for the table's count, each
// launched on a finite arc from the gold machine's own template.
TEST_F(GoldMachine, AWinThrowsTheTablesCoinsOnFiniteArcs) {
  Enter({kTripleGold, kGoldNoWin});
  Pull();
  // Steps frame by frame until the outcome leaves the deck, which marks the win, so the coins can
  // be counted at a known moment. The limit of 600 frames, 10 s, ends the wait if the spin never
  // finishes.
  for (int i = 0; i < 600 && Deck() == 2; ++i) Step(1);
  Seconds(0.3f);  // seven batches, 0.02 s apart
  std::vector<engine::GameObject*> coins;
  engine::SceneManager::Get().Find("LayerApp")->ForEachObject([&coins](engine::GameObject& o) {
    if (o.name == "coin" && !o.Destroyed()) coins.push_back(&o);
  });
  // A win of 3000 stands for 40 coins in the table. Whole batches of six make that seven batches,
  // so 42 coins are launched; the last batch leaves about 0.12 s after the first, well within the
  // wait.
  EXPECT_EQ(coins.size(), static_cast<size_t>(WinCoins::Launched(ActorSlotsMachineGold::Coins(3000).coins)));
  for (engine::GameObject* c : coins) {
    const Entity e = engine::EntityOf(c);
    ASSERT_TRUE(engine::World::Get().Has<ComponentMoveBallistic>(e));
    // The launch velocity is read instead of the current motion, so the check holds for a coin at
    // any point of its arc.
    const engine::Vec3 v = engine::World::Get().GetComp<ComponentMoveBallistic>(e).launchVelocity;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_GT(v.y, 0.0f) << "every coin goes up first";
  }
}

TEST_F(GoldMachine, TheShopButtonOpensThePanelOfTheGoldMachinePacks) {
  Enter({kGoldNoWin});
  auto* shop = machine->monoGo->goList[1]->GetComponent<MonoMouseOnTriggerEnterButton>();
  ASSERT_NE(shop, nullptr);
  shop->Action()(machine->entity);
  // 48 frames cover both the button's press, after which it acts, and the creation of the panel.
  Seconds(0.8f);
  engine::GameObject* panel = nullptr;
  engine::SceneManager::Get().Find("LayerSlotMachineGold")->ForEachObject([&](engine::GameObject& o) {
    if (o.name == "UI_ShopGoldMashine" && !o.Destroyed()) panel = &o;
  });
  ASSERT_NE(panel, nullptr);
  // Each row's object is named after its product id, and the buy component must carry the same id,
  // so that the row shown is the pack that is bought.
  for (const char* id : {"shop_energy_mashine_gold_pack1", "shop_energy_mashine_gold_pack2", "shop_energy_mashine_gold_pack3"}) {
    engine::GameObject* row = panel->FindChild(id);
    ASSERT_NE(row, nullptr) << id;
    ASSERT_NE(row->GetComponent<InAppMonoBuy>(), nullptr) << id;
    EXPECT_EQ(row->GetComponent<InAppMonoBuy>()->idInap, id);
  }
}

// The panel slides in as the other panels do: down to the centre in 0.3 s, up
// to 1070 in 0.07 s, back down in 0.12 s.
TEST_F(GoldMachine, TheShopPanelSlidesInWithTheSharedBounce) {
  Enter({kGoldNoWin});
  machine->monoGo->goList[1]->GetComponent<MonoMouseOnTriggerEnterButton>()->Action()(machine->entity);
  // The button acts once its press has played.
  engine::GameObject* panel = nullptr;
  // Polls one frame at a time so that the timing below starts from the frame in which the panel
  // appears, not from the tap. It gives up after 60 frames.
  for (int f = 0; f < 60 && !panel; ++f) {
    Step(1);
    engine::SceneManager::Get().Find("LayerSlotMachineGold")->ForEachObject([&](engine::GameObject& o) {
      if (o.name == "UI_ShopGoldMashine" && !o.Destroyed()) panel = &o;
    });
  }
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(panel->Position().y, 2500.0f) << "made above the screen";
  // A negative firstDown means the panel has not arrived yet. Until then the lowest height is
  // tracked, afterwards the highest one, which is the peak of the bounce.
  float firstDown = -1, top = 0, lowestBefore = 1e9f;
  // Counting starts at 2 because the frame that made the panel is taken as the first. The three
  // moves last 0.3 + 0.07 + 0.12 = 0.49 s, about 30 frames, so 60 leave time to come to rest.
  for (int f = 2; f <= 60; ++f) {
    Step(1);
    const float y = panel->Position().y;
    const float t = f * kDt;
    if (firstDown < 0) {
      lowestBefore = std::min(lowestBefore, y);
      // Within one unit of the centre at 960 counts as arrived, since a frame need not land
      // exactly on the end of the slide.
      if (y < 961.0f) firstDown = t;
    } else {
      top = std::max(top, y);
    }
  }
  EXPECT_GE(lowestBefore, 959.0f) << "never below the centre on the way down";
  EXPECT_NEAR(firstDown, 0.3f, 0.06f) << "the main slide";
  // The peak can fall between two frames, hence the tolerance of 3 units.
  EXPECT_NEAR(top, 1070.0f, 3.0f) << "the bounce";
  EXPECT_NEAR(panel->Position().y, 960.0f, 0.5f) << "at rest on the centre";
  EXPECT_FALSE(engine::World::Get().Has<ComponentMoveBezierLine>(engine::EntityOf(panel))) << "the move is gone";
}

// The game's assets with the shop's gold-machine panel reduced to its close button.
class GoldMachineShop : public GoldMachine {
 protected:
  // Builds a temporary asset root that links to the real folders and templates and holds its own
  // version of one panel. The root must be switched before the base SetUp, because that already
  // loads a scene.
  void SetUp() override {
    namespace fs = std::filesystem;
    realRoot = engine::Assets::Root();
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    root = fs::temp_directory_path() / ("tarvelle-gold-shop-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "templates");
    for (const char* folder : {"scenes", "data", "sprites", "terms"})
      if (fs::exists(realRoot / folder)) fs::create_directory_symlink(realRoot / folder, root / folder);
    // The panel is replaced, never linked: a write through the link would land in the real template.
    for (const auto& f : fs::directory_iterator(realRoot / "templates"))
      if (f.path().filename() != "UI_ShopGoldMashine.json")
        fs::create_symlink(f.path(), root / "templates" / f.path().filename());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it. The goList entry names the child, which makes the close button
    // goList[0] of the panel.
    std::ofstream(root / "templates" / "UI_ShopGoldMashine.json") << R"({"name": "UI_ShopGoldMashine",
      "components": [{"type": "MonoGo", "goList": ["cancel"]}],
      "children": [{"name": "cancel", "physicsLayer": "UI_Shop",
                    "components": [{"type": "BoxCollider2D", "size": [120, 120]}, {"type": "MonoMouseOnTriggerEnterButton"}]}]})";
    engine::Assets::Root() = root;
    GoldMachine::SetUp();
    // The subscription lasts as long as the token kept in layers. It records each change of input
    // layer in order, so a test can check the whole sequence and not just the final state.
    layers = engine::SceneManager::Get().Find("LayerApp")->layer->Receive<SignalOnNewPhysicsLayer>(
        [this](const SignalOnNewPhysicsLayer& l) { inputLayers.push_back(l.nameLayer); });
  }
  // The subscription ends first, since its callback writes into this fixture and its layer is
  // about to be unloaded. The real root is put back before the temporary one is deleted;
  // remove_all removes the links themselves and does not follow them.
  void TearDown() override {
    layers.Reset();
    GoldMachine::TearDown();
    engine::Assets::Root() = realRoot;
    std::filesystem::remove_all(root);
  }
  // Skips objects already marked as destroyed, so a closed panel counts as gone even while its
  // object still awaits removal. Returns null if nothing matches.
  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    engine::SceneManager::Get().Find("LayerSlotMachineGold")->ForEachObject([&](engine::GameObject& o) {
      if (o.name == name && !o.Destroyed()) found = &o;
    });
    return found;
  }
  engine::GameObject* Panel() { return Find("UI_ShopGoldMashine"); }
  std::filesystem::path realRoot, root;
  engine::SignalToken layers;
  std::vector<std::string> inputLayers;
};

TEST_F(GoldMachineShop, ThePanelComesDownOverItsDimmerAndGivesTheInputBackWhenClosed) {
  Enter({kGoldNoWin});
  // Sets the layer that has the input before the panel opens; it is the one expected in
  // layerBackWork and handed back on closing.
  LiveInputLayer::curLayerPhysicsString = "LayerSlotMachineGold";
  auto* shop = machine->monoGo->goList[1]->GetComponent<MonoMouseOnTriggerEnterButton>();
  shop->Action()(machine->entity);
  Seconds(0.8f);
  engine::GameObject* panel = Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_NEAR(panel->Position().y, 960.0f, 0.5f) << "settled on the screen's centre";
  // Comparing the whole list proves that the input moved exactly once on opening.
  EXPECT_EQ(inputLayers, std::vector<std::string>{"UI_Shop"});
  EXPECT_FALSE(shop->interactable()) << "one panel at a time";
  EXPECT_EQ(machine->layerBackWork, "LayerSlotMachineGold");
  ASSERT_NE(Find("UI_Shadow"), nullptr);

  // Taken from the live panel while it is open. Both pointers are stale after the close, so the
  // checks at the end search the scene again.
  auto* cancel = panel->GetComponent<MonoGo>()->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>();
  ASSERT_TRUE(cancel->interactable());
  cancel->Action()(machine->entity);
  Seconds(0.8f);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_EQ(Find("UI_Shadow"), nullptr);
  EXPECT_EQ(inputLayers, (std::vector<std::string>{"UI_Shop", "LayerSlotMachineGold"}));
  EXPECT_TRUE(shop->interactable());
}

// Each amount tier is tested on both sides of its edge: 500 gives 20 coins and 501 gives 30. Zero
// and negative wins give no coins and no sound. Crossing 2000 or 5000 changes the coins but leaves
// the sound at 0.45 s.
TEST(GoldMachineCoins, CountsAndSoundTimeByAmountWon) {
  struct Case {
    int32_t gold;
    int32_t coins;
    float seconds;
  } cases[] = {{0, 0, 0},       {-5, 0, 0},        {1, 20, 0.35f},     {500, 20, 0.35f},  {501, 30, 0.45f},
               {2000, 30, 0.45f}, {2001, 40, 0.45f}, {5000, 40, 0.45f}, {5001, 60, 0.45f}, {10000, 60, 0.45f},
               {10001, 80, 0.55f}, {900000, 80, 0.55f}};
  for (const Case& c : cases) {
    const WinCoins w = ActorSlotsMachineGold::Coins(c.gold);
    EXPECT_EQ(w.coins, c.coins) << c.gold;
    EXPECT_FLOAT_EQ(w.soundSeconds, c.seconds) << c.gold;
  }
}

// Fractions are cut off, not rounded, so 3599.9 s reads 00:59:59. A full day reads 24:00:00
// instead of wrapping to zero. Half a second still shows 00:00:00, while zero or less gives an
// empty text.
TEST(GoldMachineCountdown, ShowsHoursMinutesAndSeconds) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{86399.5f, "23:59:59"}, {86400.0f, "24:00:00"}, {3600.0f, "01:00:00"}, {3599.9f, "00:59:59"},
               {59.0f, "00:00:59"},    {0.5f, "00:00:00"},     {0.0f, ""},           {-3.0f, ""}};
  for (const Case& c : cases) EXPECT_EQ(ActorSlotsMachineGold::RefillCaption(c.seconds), c.text) << c.seconds;
}

// The first argument is the number of spins left, the second the tutorial step; both must match
// exactly.
TEST(GoldMachineRigging, OnlyTheLastSpinAtStepNineteen) {
  EXPECT_TRUE(ActorSlotsMachineGold::RiggedSpin(1, 19));
  EXPECT_FALSE(ActorSlotsMachineGold::RiggedSpin(0, 19));
  EXPECT_FALSE(ActorSlotsMachineGold::RiggedSpin(2, 19));
  EXPECT_FALSE(ActorSlotsMachineGold::RiggedSpin(1, 20));
}

// ---- refills ------------------------------------------------------------------------------

// The timer actor and the cooldown store as the data scene runs them.
class GoldRefill : public ::testing::Test, protected Frames {
 protected:
  // Sets no tutorial step and loads no scene: a test first writes the count and countdown it
  // needs, then calls Start.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
    SaveTimings_static::cooldowns.clear();
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    SaveTimings_static::cooldowns.clear();
    engine::SetStderrLevel(spdlog::level::info);
  }
  // Without the cooldown actor only the timer actor's own countdown runs, so its effect can be
  // seen alone; with it the queued refills count down too. The two frames let the actors start,
  // which costs a countdown about 0.03 s.
  void Start(bool withCooldowns) {
    nlohmann::json objects = {{{"name", "timer"}, {"components", {{{"type", "ActorTimerMachineGold"}}}}}};
    if (withCooldowns) objects.push_back({{"name", "cooldowns"}, {"components", {{{"type", "ActorCooldowns"}}}}});
    engine::SceneManager::Get().LoadFromData("GoldRefillTest", {{"layer", "LayerBackEnd"}, {"objects", objects}});
    Step(2);
  }
  static DataSaveMachineGold& Gold() { return *DataSaveMachineGold::inst; }
};

TEST_F(GoldRefill, AFirstStartHasOneSpinAndNoCountdown) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelle-gold-first-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto before = HelperSaving::GetDataDir();
  HelperSaving::SetDataDir(dir);
  // Values a first start must not keep, so the checks below show that EnableApp really replaced
  // them. The data folder was deleted just before, so there is no saved record to read.
  Gold().rotationCount(7);
  Gold().rotationTimer(50);
  SaveMachineGold record;
  record.EnableApp();
  // EXPECT is used so that a failure still reaches the lines that restore the data folder for
  // later tests.
  EXPECT_EQ(Gold().rotationCount(), 1);
  EXPECT_EQ(Gold().rotationTimer(), 0);
  HelperSaving::SetDataDir(before);
  std::filesystem::remove_all(dir);
}

TEST_F(GoldRefill, TheTimerActorAddsOneSpinAfterADayOfPlayAndNeverPassesOne) {
  Gold().rotationCount(0);
  Start(false);
  EXPECT_GT(Gold().rotationTimer(), 86399.0f) << "the countdown starts at once";
  // 143 steps of 600 s leave just under 600 s of the 86400 s day, so the spin must not be there
  // yet.
  Step(143, 600.0f);  // 85800 s more
  EXPECT_EQ(Gold().rotationCount(), 0);
  // The first of these steps runs the countdown out; the second gives the actor one more frame to
  // act on it.
  Step(2, 600.0f);
  EXPECT_EQ(Gold().rotationCount(), 1);
  EXPECT_EQ(Gold().rotationTimer(), 0) << "with a spin there is no countdown";
  // Another 120000 s, more than a day, during which a spin in hand must keep a new countdown from
  // adding a second one.
  Step(200, 600.0f);
  EXPECT_EQ(Gold().rotationCount(), 1);
}

TEST_F(GoldRefill, ACountdownThatRunsOutWithASpinInHandAddsNothing) {
  Gold().rotationCount(1);
  Gold().rotationTimer(1000);
  Start(false);
  // 1800 s in total, past the 1000 s left on the countdown.
  Step(3, 600.0f);
  EXPECT_EQ(Gold().rotationTimer(), 0);
  EXPECT_EQ(Gold().rotationCount(), 1);
}

// A pull that leaves no gold spin: the timer actor starts its day at once, the
// machine queues its day at the end of the spin; the countdown ends first and
// brings the count to 1, the cooldown's callback then to 2.
TEST_F(GoldRefill, BothPathsSideBySideEndWithTwoSpins) {
  Gold().rotationCount(0);
  Start(true);
  Step(60);  // the reels' run: the machine queues its refill at the win
  // There is no machine in this scene, so the test queues the refill in its place. The countdown
  // has run for 62 frames by now, about 1 s, which is its lead over the cooldown.
  SaveTimingsQueues::Enqueue(IDcooldowns::goldMashine, Cooldown(Const_GoldMashine::rotationTimerMax, true, false));
  EXPECT_LT(Gold().rotationTimer(), Const_GoldMashine::rotationTimerMax) << "about a reel run ahead";
  Step(143, 600.0f);
  // Brings the time since queueing to 85800 + 599.5 = 86399.5 s. The countdown, about 1 s ahead,
  // is over, while the cooldown has 0.5 s left.
  Step(1, 599.5f);
  // A short frame lets the timer actor credit its spin and still leaves the cooldown about 0.4 s.
  Step(1, 0.1f);
  EXPECT_EQ(Gold().rotationCount(), 1) << "the countdown first";
  EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::goldMashine), 1);
  // The first second ends the cooldown, whose callback adds a spin without looking at the count.
  Step(2, 1.0f);
  EXPECT_EQ(Gold().rotationCount(), 2) << "then the cooldown, whatever the count";
  EXPECT_EQ(SaveTimingsQueues::Count(IDcooldowns::goldMashine), 0) << "at 2 no new day is queued";
}

TEST_F(GoldRefill, AnAbsenceHandedOverIsCreditedOnlyBelowOneSpin) {
  struct Case {
    int32_t spins;
    float countdown;
    float away;
    int32_t spinsAfter;
    float countdownAfter;
  } cases[] = {
      {0, 100, 400000, 1, 0},   // several days: still one spin
      {0, 86400, 100, 0, 86300},  // not yet: the countdown is charged
      {1, 500, 400000, 1, 500},   // a spin in hand: nothing is credited, the time is dropped
  };
  for (const Case& c : cases) {
    // One spin and no countdown: the starting countdown ends at once and the
    // other states may run (frames of no time, so nothing else is charged).
    Gold().FirstSetData();
    Start(false);
    // Written after Start, so the actor's first frames do not already use them up.
    Gold().rotationCount(c.spins);
    Gold().rotationTimer(c.countdown);
    Gold().offLineTimer = c.away;
    Step(6, 0.0f);
    EXPECT_EQ(Gold().rotationCount(), c.spinsAfter) << c.away;
    EXPECT_FLOAT_EQ(Gold().rotationTimer(), c.countdownAfter) << c.away;
    // The time away is consumed in each case, even when it earns nothing, so it cannot be credited
    // again later.
    EXPECT_EQ(Gold().offLineTimer, 0) << c.away;
    // The next case then starts with a new timer actor instead of a second one beside the old.
    engine::SceneManager::Get().UnloadAll();
  }
}

// Counts the day steps, starting at the timer, that lie strictly below the absence. With 100 and
// 400000 these are 100, 86500, 172900, 259300 and 345700, so 5. An absence of exactly 86500 does
// not reach the second step; 86501 does.
TEST(GoldRefillSteps, StepsOfADayBelowTheAbsence) {
  struct Case {
    float timer, away;
    int32_t n;
  } cases[] = {{100, 400000, 5}, {86400, 100, 0}, {0, 0, 0}, {100, 86500, 1}, {100, 86501, 2}};
  for (const Case& c : cases) EXPECT_EQ(ActorTimerMachineGold::RefillsIn(c.timer, c.away), c.n) << c.timer << " " << c.away;
}

// ---- the button on the main slot screen ------------------------------------------------------

class GoldButton : public ::testing::Test, protected Frames {
 protected:
  // Builds the button from data, without the full slot screen. The names in goList and numParam
  // refer to the children, so view becomes goList[0] and time numParam[0]. The view starts
  // inactive, and the actor has to show it.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
    nlohmann::json button = {
        {"name", "buttonGoldMachine"},
        {"physicsLayer", "LayerSlotsMachine"},
        {"components",
         {{{"type", "BoxCollider2D"}, {"size", {300, 130}}},
          {{"type", "MonoMouseOnTriggerEnterButton"}},
          {{"type", "MonoGo"}, {"goList", {"view"}}},
          {{"type", "MonoTxt"}, {"numParam", {"time"}}},
          {{"type", "ActorButtonToMashineGold"}}}},
        {"children",
         {{{"name", "view"},
           {"active", false},
           {"children", {{{"name", "time"}, {"components", {{{"type", "TextMesh"}, {"text", ""}}}}}}}}}}};
    auto& scene = engine::SceneManager::Get().LoadFromData(
        "GoldButtonTest", {{"layer", "LayerBackEnd"}, {"objects", {button, {{"template", "MouseActorController"}}}}});
    // Records the requests to switch layers instead of carrying them out, so a test can count them
    // and inspect their fields.
    token = scene.layer->Receive<AddNewLayer>([this](const AddNewLayer& s) { switches.push_back(s); });
    actor = ActorButtonToMashineGold::inst.Get();
    ASSERT_NE(actor, nullptr);
    // Replaces the actor's source for the current scene, so a test can pretend to be on another
    // screen by changing curScene.
    actor->currentScene = [this] { return curScene; };
  }
  // The token is released before the scene whose layer it listens to is unloaded.
  void TearDown() override {
    token.Reset();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::SetStderrLevel(spdlog::level::info);
  }
  MonoMouseOnTriggerEnterButton* Button() { return actor->gameObject->GetComponent<MonoMouseOnTriggerEnterButton>(); }
  bool Shown() { return actor->monoGo->goList[0]->ActiveSelf(); }
  std::string Time() { return actor->monoTxt->numParam[0]->text; }

  ActorButtonToMashineGold* actor = nullptr;
  std::string curScene = "LayerSlotsMachine";
  std::vector<AddNewLayer> switches;
  engine::SignalToken token;
};

TEST_F(GoldButton, HiddenAndDeadUntilTheScriptedFirstRunIsOverThenSwitchesToTheGoldMachine) {
  // 24 is the last step at which the button stays hidden, and 25 the first at which it appears.
  DataSaveGame::inst->tooltipStep = 24;
  Step(10);
  EXPECT_FALSE(Shown());
  // The action itself is empty while the button is hidden, so there is nothing a tap could run.
  EXPECT_FALSE(Button()->Action()) << "a tap does nothing";
  DataSaveGame::inst->tooltipStep = 25;
  Step(3);
  EXPECT_TRUE(Shown());
  ASSERT_TRUE(Button()->Action());
  Button()->Action()(actor->entity);
  // The button acts after its press has played, so the switch is looked for a few frames later.
  Step(3);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].newLayer, "LayerSlotMachineGold");
  EXPECT_TRUE(switches[0].onGoldMashine) << "the main machine lets this switch pass";
  EXPECT_TRUE(Button()->interactable());

  curScene = "LayerGame";
  // The action still runs here; the scene is checked when the press has played, so the switch
  // count must stay at 1 and the button must be released again.
  Button()->Action()(actor->entity);
  Step(3);
  EXPECT_EQ(switches.size(), 1u) << "anywhere but the slot screen the button does nothing";
  EXPECT_TRUE(Button()->interactable()) << "and stays usable";
}

TEST_F(GoldButton, ShowsTheTimerActorsCountdown) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{86399.5f, "23:59:59"}, {3600.0f, "01:00:00"}, {75.0f, "00:01:15"}, {0.0f, ""}};
  // The countdown is written straight into the save data and the button's text follows within two
  // frames. 75 s reads 00:01:15, and zero clears the text left by the previous case.
  for (const Case& c : cases) {
    DataSaveMachineGold::inst->rotationTimer(c.seconds);
    Step(2);
    EXPECT_EQ(Time(), c.text) << c.seconds;
  }
}

}  // namespace
