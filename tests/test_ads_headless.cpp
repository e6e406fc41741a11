// Rewarded videos and the rating popup played from outside: the real binary on
// a save whose tutorial is done, the state dump read back line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "offer_saves.h"
#include "slots/outcome_deck.h"

namespace {

using nlohmann::json;

// Into the game, up to the slot screen, one pull of the last spin; the banner opens.
const std::string kToBanner =
    "wait 11\npress ButtonPlay\nwait 6\nswipe up\nwait 3\npress lever\nwait 7\nstate\n";
// Into the game on the island.
const std::string kToIsland = "wait 11\npress ButtonPlay\nwait 8\n";

// A finished tutorial, a known deck whose head pays no spins, and one spin left.
void PrepareSave(const std::filesystem::path& dir, int cityLevel = 0) {
  std::filesystem::create_directories(dir);
  // Points this process's save helper at the folder later handed to the game, so the game starts
  // from the files written here.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.numCityLevel = cityLevel;
  RandomGenerator rng;
  // The fixed state gives the same deck in each run. The tests need its first outcome to pay no
  // spins, so a change to this number or to how the deck is filled can break their spin counts.
  rng.state = 2024;
  TopUpDeck(game.globalListSlots, rng);
  // ASSERT needs a void function and returns from this helper only: the calling test is marked as
  // failed but carries on.
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveSlotMachine machine;
  // The pull in kToBanner uses up this spin, which leaves 0 and opens the banner.
  machine.RotationCount(1);
  ASSERT_TRUE(HelperSaving::Save(machine, "SaveSlotMachine"));
  ASSERT_TRUE(SaveOffersKeptAway()) << "no store offer opens over the banners or the rating question";
}

// A file that can't be opened gives an empty string, so a search for an expected log line then
// fails as it should.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AdsHeadless, WithTestVideosTheBannersVideoShowsItsPanelThenGrantsTenSpins) {
  auto dir = FreshDir("ads-video") / "data";
  PrepareSave(dir);
  // Kept beside the data folder, not in it, so the picture does not mix with the game's own files.
  const auto shot = dir.parent_path() / "video.png";
  auto r = RunHeadlessScript(kToBanner + "press bannerVideo\nwait 1.5\nstate\nscreenshot " + shot.string() +
                                 "\nwait 4.5\nstate\nquit\n",
                             dir, "--seed 5 --offline --test-ads");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto states = States(r.out);
  // One dump ends kToBanner, one comes 1.5 s after the video button is pressed, and one 4.5 s
  // after that.
  ASSERT_EQ(states.size(), 3u);

  const json& banner = states[0];
  ASSERT_TRUE(banner["slots"]["machine"]["bannerOpen"].get<bool>());
  // The single spin is spent and the known outcome paid none back, so spins seen later can only
  // come from the video.
  EXPECT_EQ(banner["slots"]["spins"], 0);
  EXPECT_EQ(banner["ads"]["backend"], "test");
  EXPECT_EQ(banner["ads"]["videoButton"]["interactable"], true);
  EXPECT_EQ(banner["ads"]["videoButton"]["label"], "Watch");

  const json& showing = states[1];
  EXPECT_FALSE(showing["slots"]["machine"]["bannerOpen"].get<bool>());
  EXPECT_TRUE(showing["ads"]["showing"].get<bool>());
  // The window is a second wide, so the test does not hang on an exact frame. With less than 4 s
  // left and 4.5 s to wait before the next dump, the video is over by then.
  EXPECT_GT(showing["ads"]["countdown"].get<float>(), 3.0f);
  EXPECT_LT(showing["ads"]["countdown"].get<float>(), 4.0f);
  EXPECT_EQ(showing["inputLayer"], "UI_Shop") << "nothing under the video answers";
  // Starting the video grants nothing yet; the spins come once it has ended with a reward.
  EXPECT_EQ(showing["slots"]["spins"], 0);
  EXPECT_TRUE(std::filesystem::exists(shot));

  const json& after = states[2];
  EXPECT_FALSE(after["ads"]["showing"].get<bool>());
  EXPECT_EQ(after["ads"]["lastResult"], "rewarded");
  // 0 spins before the video plus 10 granted.
  EXPECT_EQ(after["slots"]["spins"], 10);
  EXPECT_EQ(after["inputLayer"], "LayerSlotsMachine");
}

TEST(AdsHeadless, TheNextVideoCanFailOrCloseEarlyAndGrantsNothing) {
  struct Case {
    const char* word;
    const char* result;
  } cases[] = {{"fail", "failed"}, {"close", "closed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Each case has its own folder, so the second run does not start from a save the first one
    // changed.
    auto dir = FreshDir(std::string("ads-") + c.word) / "data";
    PrepareSave(dir);
    // The ads command has to come before the press, because it sets how the next video ends.
    auto r = RunHeadlessScript(kToBanner + "ads " + c.word + "\npress bannerVideo\nwait 6\nstate\nquit\n", dir,
                               "--seed 5 --offline --test-ads");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto states = States(r.out);
    // The first dump is the one that ends kToBanner; the second comes 6 s after the press, when
    // the video has ended.
    ASSERT_EQ(states.size(), 2u);
    const json& after = states[1];
    EXPECT_EQ(after["ads"]["lastResult"], c.result);
    EXPECT_EQ(after["slots"]["spins"], 0);
    EXPECT_EQ(after["inputLayer"], "LayerSlotsMachine");
    // The chosen ending was used up by this video, so the setting is back at its usual value.
    EXPECT_EQ(after["ads"]["next"], "reward") << "one video only";
  }
}

TEST(AdsHeadless, WithoutTestVideosTheBannerSaysNoVideoAndGrantsNothing) {
  auto dir = FreshDir("ads-none") / "data";
  PrepareSave(dir);
  // The dimmed button takes no press: a tap where it is does nothing.
  auto r = RunHeadlessScript(kToBanner + "tap 540 550\nwait 6\nstate\npress bannerClose\nwait 1\nstate\nquit\n", dir,
                             "--seed 5 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto states = States(r.out);
  // The dumps show the open banner, the state 6 s after the tap on the dimmed button, and the
  // state 1 s after the banner is closed.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0]["ads"]["backend"], "none");
  EXPECT_EQ(states[0]["ads"]["available"], false);
  EXPECT_EQ(states[0]["ads"]["videoButton"]["interactable"], false);
  EXPECT_EQ(states[0]["ads"]["videoButton"]["label"], "No video available");
  // Collects the names of what would answer a touch. The close button must be among them, which
  // also shows that the video button is not missing merely because the list is empty.
  std::vector<std::string> touchable;
  for (auto& t : states[0]["touchables"]) touchable.push_back(t["name"].get<std::string>());
  EXPECT_EQ(std::find(touchable.begin(), touchable.end(), "bannerVideo"), touchable.end());
  EXPECT_NE(std::find(touchable.begin(), touchable.end(), "bannerClose"), touchable.end());
  EXPECT_TRUE(states[1]["slots"]["machine"]["bannerOpen"].get<bool>()) << "the dimmed button does nothing";
  // Together with the banner still being open, this shows that the tap did not start a video
  // behind the scenes.
  EXPECT_EQ(states[1]["ads"]["videosShown"], 0);
  EXPECT_EQ(states[1]["slots"]["spins"], 0);
  EXPECT_EQ(states[2]["inputLayer"], "LayerSlotsMachine");
  EXPECT_EQ(states[2]["slots"]["spins"], 0);
}

TEST(AdsHeadless, TheRatingPopupOpensOnTheIslandAndRateAnswersForGood) {
  const std::string page = "https://store.example/apps/tarvelle";
  struct Case {
    const char* name;
    bool pageSet;
  } cases[] = {{"store page set", true}, {"no store page", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = FreshDir(std::string("rating-") + (c.pageSet ? "page" : "none")) / "data";
    // Level 15 is the one thing in this save that differs from the banner tests, which keep level
    // 0.
    PrepareSave(dir, 15);
    // The temporary stream closes at the end of the statement, so the settings are fully on disk
    // before the game starts.
    if (c.pageSet) std::ofstream(dir / "settings.json") << json{{"storePage", page}}.dump();
    const auto shot = dir.parent_path() / "rating.png";
    // The event scene comes 16 s into the game; the popup two frames later.
    auto r = RunHeadlessScript(kToIsland + "wait 12\nstate\nscreenshot " + shot.string() +
                                   "\npress ratingRate\nwait 1\nstate\nwait 1\nstate\nquit\n",
                               dir, "--seed 5 --offline");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto states = States(r.out);
    // The first dump comes 8 + 12 = 20 s after ButtonPlay, past the 16 s the event scene needs;
    // the others come 1 s and 2 s after Rate is pressed.
    ASSERT_EQ(states.size(), 3u);
    const json& open = states[0];
    EXPECT_TRUE(open["ads"]["rating"]["open"].get<bool>());
    EXPECT_EQ(open["inputLayer"], "UI_Shop");
    EXPECT_EQ(open["ads"]["rating"]["storePageSet"], c.pageSet);
    std::vector<std::string> touchable;
    for (auto& t : open["touchables"]) touchable.push_back(t["name"].get<std::string>());
    for (const char* b : {"ratingLater", "ratingNo"})
      EXPECT_NE(std::find(touchable.begin(), touchable.end(), b), touchable.end()) << b;
    EXPECT_NE(std::find(touchable.begin(), touchable.end(), "ratingRate"), touchable.end()) << "Rate answers either way";
    // The shop button belongs to the island, so its absence shows that the popup has taken the
    // input.
    EXPECT_EQ(std::find(touchable.begin(), touchable.end(), "shop"), touchable.end()) << "the island under it is not live";
    EXPECT_TRUE(std::filesystem::exists(shot));
    const json& afterRate = states[1];
    const json& last = states[2];
    // Rate closes the question for good, with or without a page to open.
    EXPECT_FALSE(afterRate["ads"]["rating"]["open"].get<bool>());
    // Open and answered are checked apart, because a closed popup alone does not show that the
    // question was settled.
    EXPECT_TRUE(afterRate["ads"]["rating"]["answered"].get<bool>());
    EXPECT_EQ(afterRate["inputLayer"], "LayerGame");
    // The count is 1 only with a page set. Without one, Rate still closes the question but opens
    // nothing.
    EXPECT_EQ(last["ads"]["rating"]["storePageOpened"], c.pageSet ? 1 : 0);
    // The log is read from the run's data folder after the game has ended; which line it must hold
    // depends on whether a page was set.
    const std::string log = ReadFile(dir / "tarvelle.log");
    if (c.pageSet)
      EXPECT_NE(log.find("would open " + page), std::string::npos) << "headless opens nothing: the address is logged";
    else
      EXPECT_NE(log.find("no store page is set"), std::string::npos) << log;
    // Answering does not clear the record that the popup was shown.
    EXPECT_TRUE(last["ads"]["rating"]["shown"].get<bool>());
  }
}

// Asking a stand-in video to fail makes no sense without stand-in videos: the script is wrong.
TEST(AdsHeadless, TheAdsCommandNeedsTheStandInVideos) {
  struct Case {
    const char* args;
    // Expected exit status: 0 when the script runs through, 2 when the command is refused.
    int status;
  } cases[] = {{"--scene TestButtons --test-ads", 0}, {"--scene TestButtons", 2}};
  for (const auto& c : cases) {
    auto dir = FreshDir("ads-command") / "data";
    // No save is prepared, as the run starts straight in the TestButtons scene and only its exit
    // status is checked.
    EXPECT_EQ(RunHeadlessScript("ads fail\nquit\n", dir, c.args).status, c.status) << c.args;
  }
}

}  // namespace
