/*
 * Checks the attacks that are planned when the player leaves and applied when he returns. A plan
 * is drawn from the house levels, shields, gold and shared random generator; it is then saved, and
 * on return the attacks whose time has passed break shields and take gold. The fixture replaces
 * the global data objects, so the order is Reset, Arrange, plan, save, set the time away,
 * EnableApp. A final test applies a very long plan and measures what it logs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/save_records.h"
#include "framework/random.h"
#include "islands/house_tables.h"
#include "islands/save_records_world.h"
#include "log_capture.h"
#include "raids/offline_attacks.h"
#include "raids/save_shield.h"

namespace {

namespace fs = std::filesystem;

// Levels of house kinds 0..6 (kind 1 is the boat).
using Levels = std::array<int, 7>;

class OfflineAttacksPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generator is shared by the whole process and the tests set its state, so the old value
    // is kept here and put back in TearDown.
    savedRng_ = Rand::Set.state;
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tarvelle_offline_attacks_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    Reset();
  }
  void TearDown() override {
    Reset();
    Rand::Set.state = savedRng_;
    std::error_code ec;
    // The overload with an error code does not throw if the directory cannot be removed.
    fs::remove_all(dir_, ec);
  }
  // Called per case as well as per test, so that levels, shields and gold left by one case cannot
  // reach the next.
  static void Reset() {
    // World 0 holds the start table's own records: put them back as well.
    for (const auto& [kind, house] : ::World::dictHousesWorld00()) *house = SetHouse{};
    DataGame::inst = std::make_unique<DataGame>();
    DataGame::inst->Setup();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->Setup();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    DataSaveShield::inst->Setup();
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
  }
  // Writes into the instances that Reset creates, so it must run after it. The seed fixes the
  // whole plan that follows.
  static void Arrange(const Levels& levels, int shields, int32_t gold, uint32_t seed) {
    HouseMap& home = DataGame::inst->dictWorld.at(TagWorld::World0);
    for (int kind = 0; kind < 7; ++kind) home.at(kind)->level = levels[static_cast<size_t>(kind)];
    DataSaveShield::inst->ShieldRook(shields);
    DataSaveGame::inst->valueGold = gold;
    Rand::Set.state = seed;
  }

  uint32_t savedRng_ = 1;
  fs::path dir_;
};

// Expected plans were worked out by hand from the generator's arithmetic:
// one float per hour check (chance 0.1, +0.05 per quiet hour), then one
// integer over the remaining candidates for the house.
struct PlanCase {
  const char* name;
  uint32_t seed;
  Levels levels;
  int shields;
  int32_t gold;
  // Each entry holds the seconds into the absence, the gold taken (-1 when a shield blocks the
  // attack) and the house kind.
  std::vector<SetDefense> expected;
  // Gold and shields do not alter the draws: the cases with 2500 gold and no shield, and with
  // 10000 gold and three shields, share seed and houses and both end at 1295800828.
  uint32_t stateAfter;  // shows the exact number of draws
};

TEST_F(OfflineAttacksPlan, DrawsTimesHousesAndTakesFromTheSharedGenerator) {
  const PlanCase cases[] = {
      {"every house at level 2, one shield: six attacks, the boat spared", 12345, {2, 2, 2, 2, 2, 2, 2}, 1, 100000,
       {{3600, -1, 5}, {18000, 1000, 4}, {36000, 1000, 0}, {43200, 1000, 6}, {50400, 1000, 3}, {61200, 1000, 2}},
       1868196556u},
      {"level 1: the town hall's price of 5 takes 0", 2463534242u, {1, 1, 1, 1, 1, 1, 1}, 1, 100000,
       {{25200, -1, 2}, {61200, 200, 3}, {79200, 200, 0}, {97200, 200, 5}, {118800, 200, 4}, {136800, 0, 6}},
       2085051235u},
      {"each attack takes from what the earlier ones left: the second finds nothing", 12345, {1, 3, 0, 0, 1, 0, 0}, 0,
       150, {{3600, 150, 4}, {18000, 0, 0}}, 4285686168u},
      {"the plan never takes more than the gold held", 12345, {2, 0, 2, 2, 2, 0, 0}, 0, 2500,
       {{3600, 1000, 4}, {18000, 1000, 3}, {36000, 500, 0}, {43200, 0, 2}}, 1295800828u},
      {"a balance below 0 takes nothing rather than reading as blocked", 12345, {1, 0, 0, 0, 1, 0, 0}, 0, -50,
       {{3600, 0, 4}, {18000, 0, 0}}, 4285686168u},
      {"three shields block the first three of four", 12345, {2, 0, 2, 2, 2, 0, 0}, 3, 10000,
       {{3600, -1, 4}, {18000, -1, 3}, {36000, -1, 0}, {43200, 1000, 2}}, 1295800828u},
      {"only the boat built: no attack and no draw", 12345, {0, 5, 0, 0, 0, 0, 0}, 2, 500, {}, 12345u},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Arrange(c.levels, c.shields, c.gold, c.seed);
    DataSaveShield::inst->defenses = {{15.0f, 100, 0}};  // whatever was there is replaced

    OfflineAttacks::SetDefense();

    EXPECT_EQ(DataSaveShield::inst->defenses, c.expected);
    EXPECT_EQ(Rand::Set.state, c.stateAfter);
    // The mark is set exactly when the plan holds an attack, so it stays off with only the boat
    // built.
    EXPECT_EQ(DataSaveShield::inst->markWasAttackOnlyRook, !c.expected.empty());
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.shields) << "the plan only counts shields";
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.gold) << "nothing is taken before the return";
  }
}

// The plan written at pause and read back after the time away.
struct ReturnCase {
  const char* name;
  uint32_t seed;
  Levels levels;
  int shields;
  int32_t gold;
  double away;
  // An attack falls only if its time is less than the time away. With attacks at 3600 and 18000
  // and 18000 s away, one has fallen and one of three shields is broken.
  size_t fallen;
  int expectedShields;
  int32_t expectedGold;
};

TEST_F(OfflineAttacksPlan, PlanAppliedOnReturnBreaksShieldsAndTakesGoldDownToZero) {
  const ReturnCase cases[] = {
      {"shields break, then gold goes", 12345, {2, 0, 2, 2, 2, 0, 0}, 3, 10000, 50000, 4, 0, 9000},
      {"two whole-balance takes stop at 0", 12345, {1, 0, 0, 0, 1, 0, 0}, 0, 150, 20000, 2, 0, 0},
      {"back before the first attack", 12345, {1, 0, 0, 0, 1, 0, 0}, 1, 150, 3599, 0, 1, 150},
      {"back at the very moment of the second", 12345, {2, 0, 2, 2, 2, 0, 0}, 3, 10000, 18000, 1, 2, 10000},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Arrange(c.levels, c.shields, c.gold, c.seed);
    // Starts at 0 so that the 1 found below must come from this return, even when no attack fell.
    DataSaveShield::inst->fullPriceRecovery = 0;
    OfflineAttacks::SetDefense();
    SaveShield().SaveDefenses();

    // Set before EnableApp, which measures the saved plan against it. Both SaveShield objects are
    // temporaries, so neither carries the plan from pause to return.
    DataSaveTime::inst->OfflineSeconds(c.away);
    SaveShield().EnableApp();

    // After the return the list keeps only the attacks that fell.
    EXPECT_EQ(DataSaveShield::inst->defenses.size(), c.fallen);
    EXPECT_EQ(DataSaveShield::inst->ShieldRook(), c.expectedShields);
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.expectedGold);
    EXPECT_EQ(DataSaveShield::inst->fullPriceRecovery, 1);
  }
}

// A plan of 200,000 attacks once wrote a line per attack (23 MB): now the first and their number.
TEST_F(OfflineAttacksPlan, ALongPlanAppliedOnReturnLogsTheFirstAttackAndTheirNumber) {
  engine::SetStderrLevel(spdlog::level::off);
  LogCapture log("shield-plan");
  DataSaveShield::inst->fullPriceRecovery = 0;
  // Filled directly instead of drawn: every attack is due at 10 s, so an absence of 100 s lets all
  // 200000 fall.
  DataSaveShield::inst->defenses.assign(200000, SetDefense{10.0f, 0, 0});
  SaveShield().SaveDefenses();
  DataSaveTime::inst->OfflineSeconds(100);
  SaveShield().EnableApp();
  EXPECT_EQ(DataSaveShield::inst->defenses.size(), 200000u);
  const std::string text = log.Text();
  // The level outlives the test, so it is put back once the text has been read.
  engine::SetStderrLevel(spdlog::level::info);
  EXPECT_EQ(LogCapture::Lines(text, "val.offlineSecondsAttack"), 2) << text.substr(0, 2000);
  // One attack written out and 199999 counted make up the 200000.
  EXPECT_EQ(LogCapture::Lines(text, "[199999 more like this in "), 1);
  EXPECT_LT(text.size(), 2000u);
}

}  // namespace
