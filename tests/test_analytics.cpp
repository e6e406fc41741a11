// The analytics facade: which names reach the four services, in which order,
// the once-per-install purchase event and the purchase event's parameters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/analytics.h"
#include "app/save/helper_saving.h"
#include "app/save_one_time_flags.h"
#include "case_names.h"
#include "engine/analytics.h"
#include "engine/engine.h"

namespace fs = std::filesystem;
using engine::Analytics;
using engine::AnalyticsEvent;
using engine::AnalyticsSink;

namespace {

// Analytics::Get() holds one history for the whole process, so it is emptied before and after a
// test. The fresh DataSaveSpecial00 drops a purchase flag that an earlier test may have set.
class AnalyticsFacade : public ::testing::Test {
 protected:
  void SetUp() override {
    Analytics::Get().ClearHistory();
    DataSaveSpecial00::inst = std::make_unique<DataSaveSpecial00>();
  }
  void TearDown() override { Analytics::Get().ClearHistory(); }

  static std::vector<AnalyticsEvent> Sent() {
    const auto& h = Analytics::Get().History();
    return {h.begin(), h.end()};
  }
  // The four services, in the order each name is handed to them.
  static void ExpectOnAllSinks(const std::vector<std::string>& names) {
    const std::vector<AnalyticsEvent> sent = Sent();
    const AnalyticsSink order[] = {AnalyticsSink::Metrics, AnalyticsSink::Social, AnalyticsSink::Cloud,
                                   AnalyticsSink::Attribution};
    // This has to be an ASSERT: names[i / 4] below would run past the end if more events came than
    // expected. Events come in groups of four per name, so with two names event 5 is names[1] on
    // order[1], the Social sink.
    ASSERT_EQ(sent.size(), names.size() * 4);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].name, names[i / 4]) << i;
      EXPECT_EQ(sent[i].sink, order[i % 4]) << i;
      EXPECT_FALSE(sent[i].value.has_value()) << i;
      EXPECT_TRUE(sent[i].parameters.empty()) << i;
    }
  }
};

struct LevelCase {
  int level;
  const char* name;
};

// Rows up to 10 have a name of their own, 0 and the negative one included. From 11 to 200 the
// table lists the first and last level of each band, where an off-by-one would show. Past 200 the
// name is empty and nothing is sent.
const LevelCase kLevels[] = {
    {-3, "custom_game_level_-3"},        {0, "custom_game_level_0"},           {1, "custom_game_level_1"},
    {7, "custom_game_level_7"},          {10, "custom_game_level_10"},         {11, "custom_game_level_11_15"},
    {15, "custom_game_level_11_15"},     {16, "custom_game_level_16_20"},      {20, "custom_game_level_16_20"},
    {21, "custom_game_level_21_25"},     {25, "custom_game_level_21_25"},      {26, "custom_game_level_26_30"},
    {30, "custom_game_level_26_30"},     {31, "custom_game_level_31_40"},      {40, "custom_game_level_31_40"},
    {41, "custom_game_level_41_50"},     {50, "custom_game_level_41_50"},      {51, "custom_game_level_51_75"},
    {75, "custom_game_level_51_75"},     {76, "custom_game_level_76_100"},     {100, "custom_game_level_76_100"},
    {101, "custom_game_level_101_150"},  {150, "custom_game_level_101_150"},   {151, "custom_game_level_151_200"},
    {200, "custom_game_level_151_200"},  {201, ""},                            {100000, ""},
};

// TEST_P needs the parameter interface; deriving from the fixture as well gives each row a clean
// history.
class AnalyticsLevelUp : public AnalyticsFacade, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AnalyticsLevelUp, BandNameReachesEverySink) {
  const LevelCase& c = GetParam();
  EXPECT_EQ(StaticMetricaEvent::LevelUpEventName(c.level), c.name);
  StaticMetricaEvent::SendMetricaEvent_LevelUp(c.level);
  // The services refuse an event without a name.
  if (std::string(c.name).empty())
    EXPECT_TRUE(Sent().empty());
  else
    ExpectOnAllSinks({c.name});
}

// gtest accepts only letters, digits and underscores in test names and wants them unique, so text
// such as "level -3" goes through CaseName.
INSTANTIATE_TEST_SUITE_P(Table, AnalyticsLevelUp, ::testing::ValuesIn(kLevels), [](const auto& info) {
  return CaseName("level " + std::to_string(info.param.level));
});

TEST_F(AnalyticsFacade, OperationsSendTheirNamesInOrder) {
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> names;
  } cases[] = {
      {"shop", [] { StaticMetricaEvent::SendMetricaEvent_Shop("crystal_01"); },
       {"custom_shop_crystal_01", "custom_shop_any"}},
      {"attack", [] { StaticMetricaEvent::SendMetricaEvent_AttackCompleted(); }, {"custom_attack_completed"}},
      {"banner", [] { StaticMetricaEvent::SendMetricaEvent_Bunner("spin_max_up"); },
       {"custom_show_banner_spin_max_up"}},
      {"ads", [] { StaticMetricaEvent::SendMetricaEvent_ShowADS(); }, {"custom_ads_slots_up"}},
      {"gold machine", [] { StaticMetricaEvent::SendMetricaEvent_RunGoldMashine(); }, {"custom_run_gold_mashine"}},
      {"crystals", [] { StaticMetricaEvent::SendMetricaEvent_custom_crystal_bought_something(); },
       {"custom_crystal_bought_something"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ExpectOnAllSinks counts the whole history, so the previous row's events have to go first.
    // The shop row sends two names and therefore leaves eight events.
    Analytics::Get().ClearHistory();
    c.call();
    ExpectOnAllSinks(c.names);
  }
}

TEST_F(AnalyticsFacade, FirstPurchaseEventIsSentOncePerInstall) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tarvelle_analytics_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  HelperSaving::SetDataDir(dir);

  StaticMetricaEvent::Sendcustom_firstopen_and_firstanybuy();
  ExpectOnAllSinks({"custom_firstopen_and_firstanybuy"});
  EXPECT_TRUE(DataSaveSpecial00::inst->onCustom_firstopen_and_firstanybuy);
  Analytics::Get().ClearHistory();
  StaticMetricaEvent::Sendcustom_firstopen_and_firstanybuy();
  EXPECT_TRUE(Sent().empty()) << "second call in the same run";

  // Pause, then a fresh start that reads the flag back.
  SaveSpecial00().DisableApp();
  // A new instance forgets the flag held in memory, so only what DisableApp wrote and EnableApp
  // read back can stop the event here.
  DataSaveSpecial00::inst = std::make_unique<DataSaveSpecial00>();
  SaveSpecial00().EnableApp();
  StaticMetricaEvent::Sendcustom_firstopen_and_firstanybuy();
  EXPECT_TRUE(Sent().empty()) << "after a restart";

  std::error_code ec;
  // The error_code overload reports a failure instead of throwing, so a failed cleanup doesn't
  // fail the test.
  fs::remove_all(dir, ec);
}

TEST_F(AnalyticsFacade, PurchaseGoesToTheSocialSinkAloneWithPriceAndCurrency) {
  StaticMetricaEvent::SendFB_LogPurchase(4.99f, "EUR", "crystal_03");
  const std::vector<AnalyticsEvent> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sink, AnalyticsSink::Social);
  EXPECT_EQ(sent[0].name, "fb_mobile_purchase");
  ASSERT_TRUE(sent[0].value.has_value());
  // The price is a float widened to double. 4.99f widened is not the double 4.99, so comparing
  // with the plain literal would fail.
  EXPECT_EQ(*sent[0].value, static_cast<double>(4.99f));
  const std::map<std::string, std::string> expected{{"fb_currency", "EUR"}};
  EXPECT_EQ(sent[0].parameters, expected) << "the product id is not sent";
}

TEST_F(AnalyticsFacade, HistoryKeepsTheLatestEventsAndShowsThemInTheStateDump) {
  // One call records four events, one per sink, so this loop alone sends four times what the
  // history holds. The banner call then pushes out older entries, and its last event is the one
  // for Attribution, the fourth sink.
  for (int i = 0; i < static_cast<int>(Analytics::kHistory); ++i) StaticMetricaEvent::SendMetricaEvent_LevelUp(1);
  StaticMetricaEvent::SendMetricaEvent_Bunner("last");
  const auto& h = Analytics::Get().History();
  ASSERT_EQ(h.size(), Analytics::kHistory);
  EXPECT_EQ(h.back().name, "custom_show_banner_last");
  const auto dump = engine::StateDump::Build();
  // dump is const, and operator[] on a const json with a missing key is undefined behaviour, so
  // the key has to be checked first.
  ASSERT_TRUE(dump.contains("analytics"));
  ASSERT_EQ(dump["analytics"].size(), Analytics::kHistory);
  EXPECT_EQ(dump["analytics"].back()["name"], "custom_show_banner_last");
  EXPECT_EQ(dump["analytics"].back()["sink"], "attribution");
}

}  // namespace
