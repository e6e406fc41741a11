/*
 * Checks how promo timers are turned into text, how long the phases last with built-in values, and
 * how timers survive a pause. The fixture points saving at a temporary directory and builds new
 * DataSaveTime and DataSavePromo records. A pause is DisableApp, then OfflineSeconds to set the
 * time away, then EnableApp, which fills dictPromo from the saved file.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "shop/promos.h"
#include "shop/save_promo.h"

namespace fs = std::filesystem;

// Fractions are cut, not rounded, so 59.5 gives 59 seconds. Hours do not wrap at a day: 259200 /
// 3600 is 72. Zero and negative times give an empty text.
TEST(PromoCountdown, FormatsWholeHoursMinutesSeconds) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {
      {43200.0f, "12:00:00"}, {3725.0f, "01:02:05"}, {59.5f, "00:00:59"},
      {0.0f, ""},            {-3.0f, ""},           {259200.0f, "72:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(promo::FormatCountdown(c.seconds), c.text) << c.seconds;
}

TEST(PromoLengths, BuiltInWithoutTheRemoteSheet) {
  struct Case {
    const char* id;
    float wait, active;
  } cases[] = {{"banner_gold", 259200.0f, 43200.0f}, {"banner_energy", 172800.0f, 43200.0f}};
  for (const auto& c : cases) {
    const promo::PhaseLengths len = promo::CurrentLengths(c.id, "any_wait_term", "any_active_term");
    EXPECT_EQ(len.wait, c.wait) << c.id;
    EXPECT_EQ(len.active, c.active) << c.id;
    EXPECT_EQ(promo::CurrentArtIndex(c.id, "any_art_term"), 0) << c.id;
  }
}

// The timers across a pause: written on pause, aged by the time away on the
// next read, a finished phase starting the other at its full built-in length.
class PromoOffline : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("promo_offline_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    oldDir_ = HelperSaving::GetDataDir();
    HelperSaving::SetDataDir(dir_);
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
    DataSavePromo::inst = std::make_unique<DataSavePromo>();
    DataSavePromo::inst->Setup();
  }
  void TearDown() override {
    HelperSaving::SetDataDir(oldDir_);
    fs::remove_all(dir_);
  }
  fs::path dir_, oldDir_;
};

TEST_F(PromoOffline, PhaseChangesWhileAway) {
  struct Case {
    const char* id;
    PromoParams before;
    double away;
    // The phase that ran out keeps its negative remainder: 1000 - 5000 is -4000, and 100 - 7200 is
    // -7100.
    PromoParams after;
  } cases[] = {
      // Waiting 1000 s, away 5000 s: a full active phase, the rest not taken off.
      {"banner_gold", {1000.0f, 0.0f, 0}, 5000.0, {-4000.0f, 43200.0f, 0}},
      {"banner_gold", {1000.0f, 0.0f, 1}, 400.0, {600.0f, 0.0f, 1}},
      // Active 100 s, away longer: a full built-in wait.
      {"banner_gold", {0.0f, 100.0f, 0}, 7200.0, {259200.0f, -7100.0f, 0}},
      {"banner_energy", {0.0f, 100.0f, 0}, 7200.0, {172800.0f, -7100.0f, 0}},
      {"banner_energy", {0.0f, 5000.0f, 0}, 1000.0, {0.0f, 4000.0f, 0}},
      // Nothing running: unchanged.
      {"banner_energy", {0.0f, 0.0f, 0}, 1000.0, {0.0f, 0.0f, 0}},
      // Back at once: unchanged.
      {"banner_gold", {50.0f, 0.0f, 0}, 0.0, {50.0f, 0.0f, 0}},
  };
  for (const auto& c : cases) {
    DataSavePromo::inst->dictPromo = {{c.id, c.before}};
    SavePromo().DisableApp();
    // Emptied so that the values checked below must come from the file and not from memory.
    DataSavePromo::inst->dictPromo.clear();
    DataSaveTime::inst->OfflineSeconds(c.away);
    SavePromo().EnableApp();
    ASSERT_EQ(DataSavePromo::inst->dictPromo.count(c.id), 1u) << c.id;
    EXPECT_EQ(DataSavePromo::inst->dictPromo.at(c.id), c.after) << c.id << " away " << c.away;
  }
}

// DisableApp never runs here, so there is nothing to read, and EnableApp must drop the stale timer
// instead of keeping it.
TEST_F(PromoOffline, NoFileEmptiesTheTimers) {
  DataSavePromo::inst->dictPromo = {{"banner_gold", {5.0f, 0.0f, 0}}};
  SavePromo().EnableApp();
  EXPECT_TRUE(DataSavePromo::inst->dictPromo.empty());
}
