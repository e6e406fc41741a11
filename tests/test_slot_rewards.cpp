/*
 * Checks what each slot outcome pays and how a win is shown, without a playing machine. The
 * SlotRewards fixture puts fresh records behind the global inst pointers; a test sets the bet in
 * x3Rotation, runs an outcome through ConstSlotsChance::RunReward and reads the pending gold or
 * the record the prize went to. Which machine is paid depends on the loaded layer, so
 * EnterGoldMachine has to come before the gold machine's rewards. All these records are shared by
 * the whole process, which is why set-up and tear-down both reset them. The tests without the
 * fixture cover the win coins, the coin fountain's launches and the time captions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/sprite_sequences.h"
#include "framework/tween.h"
#include "framework/view_holders.h"
#include "raids/save_shield.h"
#include "slots/outcome_deck.h"
#include "slots/slot_layers.h"
#include "slots/slot_records.h"
#include "slots/slot_time.h"
#include "slots/slots_machine_parent.h"
#include "slots/win_animation.h"

namespace {

using engine::Entity;
using Enums::TypeCell;
using Enums::TypeSlot;

// The rewards with no machine on screen: prizes are given at once.
class SlotRewards : public ::testing::Test {
 protected:
  // Replaces each record a reward can touch, so the sums below start from known values: no gold
  // spins, no chips, no cooldowns and 30 crystals.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->rotationCount(0);
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    SaveSlotMachineAdd1_static::ResetAllField();
    SaveTimings_static::cooldowns.clear();
    SaveNewC_static::crystal = 30;
    // The global may still name a machine from an earlier test in this process, and prizes are
    // given at once just when there is none.
    IDentity::actorSlotsMachineParent = nullptr;
    scene = &engine::SceneManager::Get().LoadFromData("RewardsTest", {{"layer", "Layer"}});
  }
  // The scenes go first and the destroyed objects are flushed after them; then the static fields
  // are cleared, so the next test finds neither chips nor cooldowns.
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    SaveTimings_static::cooldowns.clear();
    SaveSlotMachineAdd1_static::ResetAllField();
    engine::SetStderrLevel(spdlog::level::info);
  }
  // The gold machine's screen: its layer sets the bet to 10.
  void EnterGoldMachine() { engine::SceneManager::Get().LoadFromData("LayerSlotMachineGold", {{"layer", "LayerSlotsMachineGold"}}); }
  // Puts a chip in place by hand. The entity list and the saved count are raised together, because
  // a used chip is expected to lower both. The push order is the age order: the first chip pushed
  // is the first one used.
  Entity Chip(int32_t multiplier, bool gold = false) {
    Entity e = scene->layer->CreateEntity();
    engine::World::Get().Add<ComponentValue>(e).intValue = multiplier;
    (gold ? DataSaveSlotMachine::inst->entsSlotsX6 : DataSaveSlotMachine::inst->entsSlotsX2).push_back(e);
    (gold ? SaveSlotMachineAdd1_static::numGoldSlotMachineX6 : SaveSlotMachineAdd1_static::numSlotMachineX2) += 1;
    return e;
  }
  // Clears the pending gold first, so the result is this one reward's gold. Prizes of another sort
  // return 0 here and have to be read from their own records.
  int32_t Pay(TypeCell cell, TypeSlot slot) {
    DataSaveSlotMachine::inst->valueTempGold = 0;
    ConstSlotsChance::RunReward(cell, slot);
    return DataSaveSlotMachine::inst->valueTempGold;
  }
  engine::Scene* scene = nullptr;
};

// Gold per bet unit, by kind and symbol; 0 for the rows that pay in something else.
int32_t GoldPerUnit(TypeCell cell, TypeSlot slot) {
  // The mixed rows are sums: two small golds with a big one pay 200 + 30 = 230, two big ones with
  // a small one 600 + 10 = 610.
  switch (cell) {
    case TypeCell::single:
      return slot == TypeSlot::slotGold ? 10 : slot == TypeSlot::slotGoldBig ? 30 : 0;
    case TypeCell::dual_gold_1small_1big: return 40;
    case TypeCell::dual_gold_2small: return slot == TypeSlot::slotGoldBig ? 230 : 200;
    case TypeCell::dual_gold_2big: return slot == TypeSlot::slotGold ? 610 : 600;
    case TypeCell::triple: return slot == TypeSlot::slotGold ? 300 : slot == TypeSlot::slotGoldBig ? 900 : 0;
  }
  // A kind this switch doesn't know gives -1 times the bet as the expected gold, so a new kind in
  // the table fails the test until it gets a row here.
  return -1;
}

// Walks the outcome table itself instead of a list of its own, so an entry added to the table is
// checked as well.
TEST_F(SlotRewards, EveryOutcomeOfTheTablePaysItsGoldAtEveryBetOnBothMachines) {
  for (bool gold : {false, true}) {
    if (gold) EnterGoldMachine();
    // The gold machine plays at the fixed bet 10, the main machine at 1, 2 or 3.
    const std::vector<int32_t> bets = gold ? std::vector<int32_t>{10} : std::vector<int32_t>{1, 2, 3};
    for (int32_t bet : bets) {
      for (const auto& [cell, global] : ConstSlotsChance::dictCountGlobalSet())
        for (const SlotsSet& entry : global.slotsSet) {
          DataSaveSlotMachine::inst->x3Rotation = bet;
          EXPECT_EQ(Pay(cell, entry.typeSlot), GoldPerUnit(cell, entry.typeSlot) * bet)
              << (gold ? "gold machine" : "main machine") << " bet " << bet << " kind " << static_cast<int>(cell)
              << " symbol " << Enums::Name(entry.typeSlot);
        }
    }
  }
}

// Fixed amounts worked out by hand, independent of the table and of GoldPerUnit: 10 x 3 = 30, 610
// x 3 = 1830, 900 x 3 = 2700.
TEST_F(SlotRewards, TheAmountsTheGameIsKnownBy) {
  struct Case {
    TypeCell cell;
    TypeSlot slot;
    int32_t bet;
    int32_t gold;
  } cases[] = {
      {TypeCell::single, TypeSlot::slotGold, 3, 30},
      {TypeCell::dual_gold_2big, TypeSlot::slotGold, 3, 1830},
      {TypeCell::triple, TypeSlot::slotGoldBig, 3, 2700},
      {TypeCell::single, TypeSlot::slotRook, 3, 0},
  };
  for (const Case& c : cases) {
    DataSaveSlotMachine::inst->x3Rotation = c.bet;
    EXPECT_EQ(Pay(c.cell, c.slot), c.gold);
  }
  // The loop leaves the bet at 3. Loading the gold machine's layer sets it to 10, which makes the
  // triple worth 300 x 10 = 3000.
  EnterGoldMachine();
  EXPECT_EQ(Pay(TypeCell::triple, TypeSlot::slotGold), 3000);
}

// Follows two chips through five rewards: 30 x 6 = 180 uses the older, the sword pays nothing and
// uses none, 10 x 4 = 40 uses the newer, and the last win is a plain 10.
TEST_F(SlotRewards, ChipsMultiplyTheNextPayingRewardOldestFirst) {
  const Entity older = Chip(6);
  const Entity newer = Chip(4);
  DataSaveSlotMachine::inst->x3Rotation = 1;
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotGoldBig), 180) << "the older chip, 30 x 6";
  // A used chip has to go from the world as well as from the saved count.
  EXPECT_FALSE(engine::World::Get().IsAlive(older));
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 1);
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotSword), 0);
  EXPECT_EQ(DataSaveSlotMachine::inst->entsSlotsX2.size(), 1u) << "a no-win spin uses no chip";
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotGold), 40) << "then the newer one";
  EXPECT_FALSE(engine::World::Get().IsAlive(newer));
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotGold), 10) << "no chip left";
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 0);
}

// A gold chip of 60 lies ready while the main machine pays its plain 10. After the switch the gold
// machine pays 10 x 10 = 100 per small gold, times 60, and its chip count drops to 0.
TEST_F(SlotRewards, ChipsOfOneMachineNeverChangeTheOther) {
  Chip(60, true);
  DataSaveSlotMachine::inst->x3Rotation = 1;
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotGold), 10);
  EnterGoldMachine();
  EXPECT_EQ(Pay(TypeCell::single, TypeSlot::slotGold), 6000) << "100 x 60";
  EXPECT_EQ(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 0);
}

TEST_F(SlotRewards, SpecialTriplesGiveTheirPrizes) {
  DataSaveSlotMachine::inst->x3Rotation = 3;
  // Two shields are set, so a triple at bet 3 has room for just one more.
  DataSaveShield::inst->ShieldRook(2);
  Pay(TypeCell::triple, TypeSlot::slotRook);
  EXPECT_EQ(DataSaveShield::inst->ShieldRook(), 3) << "kept within 3";

  DataSaveSlotMachine::inst->x3Rotation = 2;
  // An energy triple gives 3 spins per unit of the bet: 10 + 3 x 2 = 16.
  DataSaveSlotMachine::inst->RotationCount(10);
  Pay(TypeCell::triple, TypeSlot::slotEnergy);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), 16);

  DataSaveSlotMachine::inst->x3Rotation = 3;
  EXPECT_EQ(Pay(TypeCell::triple, TypeSlot::slotGreen), 0);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 1) << "a won chip is kept";

  // On the gold machine the same triples pay other prizes: the rook brings 2 crystals, and energy
  // and sword together 4 gold spins, counted from the 0 set in SetUp.
  EnterGoldMachine();
  Pay(TypeCell::triple, TypeSlot::slotRook);
  EXPECT_EQ(SaveNewC_static::crystal, 32);
  Pay(TypeCell::triple, TypeSlot::slotEnergy);
  Pay(TypeCell::triple, TypeSlot::slotSword);
  EXPECT_EQ(DataSaveMachineGold::inst->rotationCount(), 4) << "3 + 1 gold spins";
}

// A sword cuts only a running raid cooldown, and never below 0.
TEST_F(SlotRewards, TheSwordShortensOnlyARunningRaidCooldown) {
  // An empty head means that no cooldown is queued, and an empty after that the sword mustn't
  // create one. At bet 2 the cut is 240 s: 500 becomes 260, while 100 stops at 0.
  struct Case {
    const char* name;
    std::optional<float> head;
    int32_t bet;
    std::optional<float> after;
    bool held;  // the head now stays at the front of the queue
  } cases[] = {
      {"no queue", std::nullopt, 2, std::nullopt, false},
      {"a head of 500 s", 500.0f, 2, 260.0f, true},
      {"a head of 100 s", 100.0f, 2, 0.0f, true},
      {"an expired head", 0.0f, 3, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveTimings_static::cooldowns.clear();
    if (c.head) HelperData::SetNewCooldown(IDcooldowns::attack, Cooldown(*c.head, true, false));
    DataSaveSlotMachine::inst->x3Rotation = c.bet;
    Pay(TypeCell::triple, TypeSlot::slotSword);
    // Fatal, because the lines below read through the pointer from Peek and need a queued head.
    ASSERT_EQ(HelperData::CooldownExist(IDcooldowns::attack), c.after.has_value());
    if (!c.after) continue;
    const Cooldown* head = SaveTimingsQueues::Peek(IDcooldowns::attack);
    EXPECT_FLOAT_EQ(head->timer, *c.after);
    // An expired head keeps its false here, which shows that the sword left it alone although its
    // timer reads 0 either way.
    EXPECT_EQ(head->onlyOneCooldown, c.held);
  }
  // A later raid's 900 s stays 900 s.
  SaveTimings_static::cooldowns.clear();
  // The sword falls on an empty queue, and its cut mustn't be stored up for the next raid: the
  // cooldown set afterwards keeps its full 900 s.
  Pay(TypeCell::triple, TypeSlot::slotSword);
  HelperData::SetTimeToFirstCooldown(IDcooldowns::attack, Cooldown(900, true, false));
  EXPECT_FLOAT_EQ(HelperData::GetTimeCooldownToObserver(IDcooldowns::attack), 900.0f);
}

TEST_F(SlotRewards, AnOutcomeWithoutARewardPaysNothingAndNeverThrows) {
  // The marker 77 shows that nothing was written. The rewards are run directly, since Pay would
  // clear the marker first.
  DataSaveSlotMachine::inst->valueTempGold = 77;
  EXPECT_NO_THROW(ConstSlotsChance::RunReward(TypeCell::triple, TypeSlot::none));
  EXPECT_NO_THROW(ConstSlotsChance::RunReward(static_cast<TypeCell>(42), TypeSlot::slotGold));
  EXPECT_NO_THROW(ConstSlotsChance::RunReward(TypeCell::single, static_cast<TypeSlot>(-3)));
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 77);
  ActorTargetWinSlots targets;
  EXPECT_EQ(targets.PosMoveEnd(TypeSlot::none), engine::Vec3{});
  EXPECT_NO_THROW(EXPECT_EQ(targets.PosMoveEnd(static_cast<TypeSlot>(9)), engine::Vec3{}));
}

// The main machine's win step: coins and coin-sound time by pending gold.
TEST(WinCoinsTable, CoinsAndSoundByPendingGold) {
  // Each row holds a pending amount with the range of coins launched and the exact sound time. The
  // amounts sit on both sides of the steps, such as 20 and 21, 40 and 41, 100 and 101, 1000 and
  // 1001. Zero and negative gold launch nothing.
  struct Case {
    int32_t gold;
    int32_t launchedMin, launchedMax;
    float seconds;
  } cases[] = {
      {0, 0, 0, 0},         {-5, 0, 0, 0},        {1, 6, 6, 0.06f},       {20, 6, 6, 0.06f},
      {21, 6, 6, 0.09f},    {40, 6, 6, 0.09f},    {41, 6, 12, 0.15f},     {81, 12, 18, 0.26f},
      {100, 12, 18, 0.26f}, {101, 18, 24, 0.35f}, {501, 30, 54, 0.45f},   {1000, 30, 54, 0.45f},
      {1001, 54, 72, 0.55f}, {2700, 54, 72, 0.55f},
  };
  RandomGenerator rng;
  // The coin count is random within its range, so each amount is drawn 200 times; the fixed state
  // makes a failure repeatable.
  rng.state = 99;
  for (const Case& c : cases) {
    for (int round = 0; round < 200; ++round) {
      const WinCoins w = WinCoins::Main(c.gold, rng);
      const int32_t launched = WinCoins::Launched(w.coins);
      ASSERT_GE(launched, c.launchedMin) << c.gold;
      ASSERT_LE(launched, c.launchedMax) << c.gold;
      ASSERT_FLOAT_EQ(w.soundSeconds, c.seconds) << c.gold;
    }
  }
  // Coins leave in batches of six and a partial batch is filled up: 13 needs three batches, which
  // is 18.
  EXPECT_EQ(WinCoins::Launched(13), 18);
}

// The inputs include a target straight below, one at the starting point and ones too far away.
// There a launch formula can divide by zero or take the root of a negative number, and a NaN would
// spread into every later position of the coin.
TEST(CoinFountain, LaunchVelocityIsNeverNaN) {
  struct Case {
    const char* name;
    engine::Vec3 from, to;
    float R;
  } cases[] = {
      {"normal", {540, 565, 0}, {700, 60, 0}, 1500},
      {"straight below", {540, 565, 0}, {540, 60, 0}, 900},
      {"same point", {540, 60, 0}, {540, 60, 0}, 800},
      {"out of reach", {0, 565, 0}, {5000, 60, 0}, 800},
      {"far below the screen", {540, 565, 0}, {600, -90000, 0}, 800},
  };
  for (const Case& c : cases) {
    const engine::Vec3 v = AnimSlotWin::LaunchVelocity(c.from, c.to, c.R);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
  }
  // The target lies 160 to the right and 505 below, yet the coin must start upwards, more than
  // five times as fast as sideways.
  const engine::Vec3 v = AnimSlotWin::LaunchVelocity({540, 565, 0}, {700, 60, 0}, 1500);
  EXPECT_GT(v.y, 0) << "a high arc";
  EXPECT_GT(v.x, 0) << "towards the landing point";
  EXPECT_GT(v.y, 5 * v.x);
}

// Fractions of a second are cut off, so 179.5 reads 02:59. Hours appear from 3600 s on, the sign
// is put before the whole text, as -3725 s gives -01:02:05, and NaN reads as zero.
TEST(SlotTimeCaption, HoursAreKeptNegativeTimesSigned) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{0, "00:00"},          {75.4f, "01:15"},        {-5, "-00:05"},     {180, "03:00"},
               {179.5f, "02:59"},     {3599.9f, "59:59"},      {3600, "01:00:00"}, {86399.5f, "23:59:59"},
               {-3725, "-01:02:05"},  {std::nanf(""), "00:00"}};
  for (const Case& c : cases) EXPECT_EQ(SlotTime::Caption(c.seconds), c.text) << c.seconds;
}

// The fountain throws whole batches of six coins onto the root layer, bigger coins in front.
TEST(CoinFountain, ThrowsBatchesOfSixAndGoes) {
  // There is no fixture here, so the log level, the scenes and the destroyed objects are put back
  // by hand at the end.
  engine::SetStderrLevel(spdlog::level::off);
  auto& sm = engine::SceneManager::Get();
  auto& root = sm.LoadFromData("FountainRoot", {{"layer", "Layer"}});
  root.layer->AddProcessor<ProcessorTween>();
  HelperBuffers::RegisterPools(*root.layer);
  root.layer->AddProcessor<ProcessorBuffers>();
  root.layer->AddProcessor<ProcessorMoveBallistic>();
  // Asks for 13 coins, which become 18 launched ones, as in the batch rule checked above.
  AnimSlotWin* f = StartCoinFountain("AnimSlotWin", root.layer.get(), 13);
  ASSERT_NE(f, nullptr);
  // The fountain destroys itself while the frames run, so f can't be used after the first frame;
  // the reference turns empty instead.
  GoRef fountain = f->gameObject;
  std::vector<Entity> coins;
  for (int i = 0; i < 30 && fountain.Get(); ++i) {
    // The coin list is copied before each frame because it goes with the component. The last copy
    // taken from a live fountain is the one checked below.
    if (AnimSlotWin* live = fountain.Get() ? fountain->GetComponent<AnimSlotWin>() : nullptr) coins = live->coinEnts;
    engine::Engine::Get().Frame(1.0f / 60.0f);
  }
  EXPECT_FALSE(fountain.Get()) << "the fountain goes once its coins are out";
  ASSERT_EQ(coins.size(), 18u);
  auto& w = engine::World::Get();
  for (Entity c : coins) {
    ASSERT_TRUE(w.Has<ComponentAnimCoinParams>(c));
    const float s = w.GetComp<ComponentAnimCoinParams>(c).size;
    EXPECT_GE(s, 0.4f);
    EXPECT_LT(s, 1.5f);
    const engine::Vec3 v = w.GetComp<ComponentMoveBallistic>(c).launchVelocity;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << "no NaN launch";
  }
  // Sorting the pairs by draw order and then by size lets coins of equal order pass; between
  // different orders the size mustn't fall as the order rises.
  std::vector<std::pair<int, float>> order;
  for (Entity c : coins)
    order.push_back({w.GetComp<ComponentRenderer>(c).sourceSr->order, w.GetComp<ComponentAnimCoinParams>(c).size});
  std::sort(order.begin(), order.end());
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(order[i - 1].second, order[i].second) << "bigger coins in front";
  sm.UnloadAll();
  sm.FlushDestroyed();
  engine::SetStderrLevel(spdlog::level::info);
}

}  // namespace
