/*
 * Checks which notifications the actor schedules when it rebuilds the whole set from the saved
 * game, slot machine and shield records. The fixture freezes the clock, points saving at a
 * temporary directory, loads the app data layer and then a small scene holding the actor. Tests
 * change the shared records, call SetAllNotification and compare the schedule, the calls made to
 * the service and the shield file on disk. The last two tests use the service and the minute
 * rounding directly, without a scene.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/layer_app_data.h"
#include "app/notifications.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/notifications.h"
#include "engine/scene.h"
#include "raids/save_shield.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"

namespace fs = std::filesystem;
using engine::Notifications;
using engine::SceneManager;
using nlohmann::json;

namespace {

const char* kHeadDays = "Your island is waiting!";
const char* kDesDays = "Your spins are full. Come back and spin!";
const char* kHeadWeeks = "We miss you!";
const char* kDesWeeks = "Your city needs its mayor. Come back and build!";
const char* kAttack = "Raiders are sailing to your island!";

// The delay is measured from the moment of scheduling. Equality compares it exactly, which works
// because the fixture's clock stands still.
struct Expected {
  std::string title, text;
  double inSeconds;
  friend bool operator==(const Expected&, const Expected&) = default;
};
// Lets gtest print readable entries when two lists differ.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << "{" << e.title << " / " << e.text << " in " << e.inSeconds << " s}";
}

// Seven daily reminders followed by six weekly ones, in the order of scheduling. The lists are
// compared item by item, so the order matters as much as the content.
std::vector<Expected> Reminders() {
  std::vector<Expected> out;
  for (int d = 1; d <= 7; ++d) out.push_back({kHeadDays, kDesDays, d * 86400.0});
  for (int d : {8, 15, 22, 29, 36, 43}) out.push_back({kHeadWeeks, kDesWeeks, d * 86400.0});
  return out;
}

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("tarvelle_notifications_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    engine::Clock::source = [] { return engine::Clock::time_point(std::chrono::seconds(1'717'400'000)); };
    engine::Clock::offset = {};
    Notifications::Get().Reset();
    // The records that the tests reach through inst come with this layer. It is loaded after the
    // data directory is set, so that it works with the empty temporary one.
    SceneManager::Get().LoadNow("LayerAppData");
    // Something left scheduled by the last run.
    Notifications::Get().RegisterChannel({"channel_id", "old", "old", engine::NotificationImportance::Low});
    Notifications::Get().Schedule({"old", "old", "", "", engine::Clock::Now()}, "channel_id");
    // The actor's scene is loaded last, so that its start finds the old notification and has
    // something to cancel.
    engine::Scene& s = SceneManager::Get().LoadFromData(
        "Notes", {{"layer", "Layer"},
                  {"objects", json::array({{{"name", "Notifications"},
                                            {"components", json::array({{{"type", "ActorMobileNotifications"}}})}}})}});
    actor = s.roots.front()->GetComponent<ActorMobileNotifications>();
  }
  // The planner, spin cap and clock source are static and would leak into other tests. The planner
  // matters most, as it refers to local variables of a finished test.
  void TearDown() override {
    ActorMobileNotifications::planDefense = nullptr;
    ConstSlotValue::rotationMaxCount = ConstSlotValue::rotationMaxCountDefault;
    SceneManager::Get().UnloadAll();
    Notifications::Get().Reset();
    engine::Clock::source = [] { return std::chrono::system_clock::now(); };
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    engine::SetStderrLevel(spdlog::level::info);
  }
  static std::vector<Expected> Scheduled() {
    std::vector<Expected> out;
    for (auto& s : Notifications::Get().Scheduled())
      out.push_back({s.notification.title, s.notification.text,
                     std::chrono::duration<double>(s.notification.fireTime - s.scheduledAt).count()});
    return out;
  }
  fs::path ShieldFile() const { return dir_ / "SaveShield.dat"; }

  ActorMobileNotifications* actor = nullptr;
  fs::path dir_;
};

TEST_F(NotificationsTest, StartCancelsWhatTheLastRunLeft) {
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(ActorMobileNotifications::inst.Get(), actor);
  EXPECT_TRUE(Notifications::Get().Scheduled().empty());
  EXPECT_EQ(Notifications::Get().Calls().back(), Notifications::Call::CancelAll);
}

TEST_F(NotificationsTest, PauseRebuildsTheWholeSet) {
  struct Case {
    const char* name;
    int step;
    std::optional<int> spins;  // none: no main-machine data asset
    int cap;
    std::vector<float> pending;   // raids still planned from an earlier pause
    int fullPriceRecovery;
    std::vector<float> planned;   // what the planner plans, when it is asked
    bool plannerAsked;
    std::optional<double> spinsFullMinutes;
    std::vector<double> warningMinutes;
  };
  // A missing spin takes 3 minutes and the total is rounded up to a multiple of 5: 40 of 50 gives
  // 30, while 49 of 50 gives 3 and so 5. A raid warning takes the seconds as rounded minutes plus
  // 2, so 3600 gives 62. The planner is asked only at step 100 with no raid pending, and pending
  // raids warn only while fullPriceRecovery is 0.
  const Case cases[] = {
      {"tutorial running, 40 of 50", 20, 40, 50, {}, 0, {60}, false, 30, {}},
      {"49 of 50 rounds 3 up to 5", 0, 49, 50, {}, 0, {}, false, 5, {}},
      {"45 of 50 stays at 15", 0, 45, 50, {}, 0, {}, false, 15, {}},
      {"full machine", 0, 50, 50, {}, 0, {}, false, std::nullopt, {}},
      {"overfull machine", 0, 70, 50, {}, 0, {}, false, std::nullopt, {}},
      {"subscription cap", 0, 50, 100, {}, 0, {}, false, 150, {}},
      {"no machine data", 0, std::nullopt, 50, {}, 0, {}, false, std::nullopt, {}},
      {"tutorial done, raids planned", 100, 50, 50, {}, 0, {150, 210, 3600}, true, std::nullopt, {4, 6, 62}},
      {"tutorial done, a raid still pending", 100, 50, 50, {90}, 0, {600}, false, std::nullopt, {4}},
      {"pending raids already applied", 100, 50, 50, {90}, 1, {600}, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notifications::Get().Reset();
    // Removed before each case, so that a file found afterwards must have been written by that
    // case.
    fs::remove(ShieldFile());
    ConstSlotValue::rotationMaxCount = c.cap;
    DataSaveGame::inst->tooltipStep = c.step;
    if (c.spins) {
      // The case without machine data drops this record, so it is created again for the ones that
      // follow.
      if (!DataSaveSlotMachine::inst) DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
      DataSaveSlotMachine::inst->RotationCount(*c.spins);
    } else {
      DataSaveSlotMachine::inst.reset();
    }
    DataSaveShield::inst->defenses.clear();
    for (float s : c.pending) DataSaveShield::inst->defenses.push_back({s, 0, 0});
    DataSaveShield::inst->fullPriceRecovery = c.fullPriceRecovery;
    bool asked = false;
    // The planner stands in for the raid rules: it notes that it was asked and adds the raids of
    // the case. It is set anew in each round because it refers to that round's variables.
    ActorMobileNotifications::planDefense = [&] {
      asked = true;
      EXPECT_FALSE(fs::exists(ShieldFile())) << "the plan is saved after it is made";
      for (float s : c.planned) DataSaveShield::inst->defenses.push_back({s, 0, 2});
    };

    actor->SetAllNotification();

    // The expected order is the fixed reminders, then the full spins, then the raid warnings.
    std::vector<Expected> want = Reminders();
    if (c.spinsFullMinutes) want.push_back({kHeadDays, kDesDays, *c.spinsFullMinutes * 60});
    for (double m : c.warningMinutes) want.push_back({kHeadDays, kAttack, m * 60});
    EXPECT_EQ(Scheduled(), want);
    EXPECT_EQ(asked, c.plannerAsked);

    const auto& calls = Notifications::Get().Calls();
    ASSERT_GE(calls.size(), 2u);
    // Reset emptied the record of calls, so these two are the first of this rebuild: old entries
    // go and the channel exists before anything is scheduled on it.
    EXPECT_EQ(calls[0], Notifications::Call::CancelAll);
    EXPECT_EQ(calls[1], Notifications::Call::RegisterChannel);
    for (auto& s : Notifications::Get().Scheduled()) {
      EXPECT_EQ(s.channel, "channel_id");
      EXPECT_EQ(s.notification.smallIcon, "icon_0");
      EXPECT_EQ(s.notification.largeIcon, "icon_1");
    }

    EXPECT_EQ(fs::exists(ShieldFile()), c.plannerAsked);
    if (c.plannerAsked) {
      // Read back from disk into a separate record, which shows that the planned raids were really
      // saved and not just kept in memory.
      SaveShield saved;
      ASSERT_TRUE(HelperSaving::Load(saved, "SaveShield"));
      EXPECT_EQ(saved.defenses.size(), c.planned.size());
      EXPECT_EQ(saved.fullPriceRecovery, 0);
    }
  }
  if (!DataSaveSlotMachine::inst) DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
}

TEST_F(NotificationsTest, ChannelIsTheDefaultOneWithHighImportance) {
  actor->SetAllNotification();
  const auto& channels = Notifications::Get().Channels();
  ASSERT_EQ(channels.count("channel_id"), 1u);
  const auto& ch = channels.at("channel_id");
  EXPECT_EQ(ch.name, "Default Channel");
  EXPECT_EQ(ch.description, "Generic notifications");
  EXPECT_EQ(static_cast<int>(ch.importance), 4);
}

TEST_F(NotificationsTest, WithoutAPlannerNoRaidIsPlannedOrSaved) {
  // A finished tutorial and no pending raid are the conditions for planning, so only the absent
  // planner can hold it back.
  DataSaveGame::inst->tooltipStep = 100;
  DataSaveShield::inst->defenses.clear();
  DataSaveShield::inst->fullPriceRecovery = 1;
  actor->SetAllNotification();
  EXPECT_TRUE(DataSaveShield::inst->defenses.empty());
  EXPECT_EQ(DataSaveShield::inst->fullPriceRecovery, 1) << "left alone without a plan";
  EXPECT_FALSE(fs::exists(ShieldFile()));
}

TEST(NotificationService, RefusesAChannelThatWasNeverRegistered) {
  engine::SetStderrLevel(spdlog::level::off);
  Notifications::Get().Reset();
  // Reset has also cleared the channels, so the name is unknown; the refusal shows as an id of -1
  // and nothing is queued.
  EXPECT_EQ(Notifications::Get().Schedule({"t", "x", "", "", engine::Clock::Now()}, "nowhere"), -1);
  EXPECT_TRUE(Notifications::Get().Scheduled().empty());
  json state = engine::StateDump::Build();
  ASSERT_TRUE(state.contains("notifications"));
  // The section is present in the dump even when nothing is scheduled.
  EXPECT_TRUE(state["notifications"]["scheduled"].empty());
  engine::SetStderrLevel(spdlog::level::info);
}

TEST(NotificationTimes, RaidWarningsRoundHalvesToEven) {
  struct Case {
    float seconds;
    int minutes;
  };
  // The minutes are rounded with halves going to the even side, then 2 is added: 150 s is 2.5,
  // which gives 2 + 2 = 4, and 210 s is 3.5, which gives 4 + 2 = 6. Rounding halves up would turn
  // 150 into 5.
  const Case cases[] = {{0, 2}, {29, 2}, {30, 2}, {90, 4}, {150, 4}, {210, 6}, {3600, 62},
                        // a planned time read from a damaged save: the minutes saturate
                        {1e12f, INT32_MAX}};
  for (const Case& c : cases)
    EXPECT_EQ(ActorMobileNotifications::MinutesToAttackWarning(c.seconds), c.minutes) << c.seconds;
}

}  // namespace
