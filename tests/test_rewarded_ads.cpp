// Rewarded videos: the ad layer's backends and the root scene's ad script that
// turns a watched video into spins for the machine that asked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/layer_app.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/ads.h"
#include "engine/engine.h"
#include "engine/frontend.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/url.h"
#include "engine/view.h"
#include "online/online_settings.h"
#include "shop/rewarded_ads.h"
#include "slots/slot_records.h"

namespace {

using engine::ads::Outcome;
using Machine = IronSourceMono::Machine;

// A backend whose events the test sends by hand, in any order.
class ScriptedVideo : public engine::ads::Backend {
 public:
  std::string Name() const override { return "scripted"; }
  // Always available, so a request is never turned down before it reaches ShowRewardedVideo().
  bool IsRewardedVideoAvailable() const override { return true; }
  // Only counts the call and reports nothing back; the test sends the outcome through the Sdk
  // itself.
  void ShowRewardedVideo(const std::string&) override { ++shows; }
  int shows = 0;
};

// The extra braces matter: a pair of braced strings becomes an object entry, and one more layer
// wraps that object in a list, so components is a list with one script in it.
nlohmann::json AdScriptObject(const std::string& name) {
  return {{"name", name}, {"components", {{{"type", "IronSourceMono"}}}}};
}

// Loads the root scene with one ad script, gives both machines a fresh save with no spins, and
// records each screen name that is handed the input. Tests install a backend, ask for a video, let
// game time pass, and then read the spins and the recorded names.
class RewardedAds : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    engine::Jobs::SetInline(true);
    // The save records are global, so each test replaces them; otherwise spins paid in one test
    // would show up in the next.
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveMachineGold::inst->Setup();
    // Zeroed explicitly, so the expected totals do not depend on the balance Setup() starts with.
    DataSaveSlotMachine::inst->RotationCount(0);
    DataSaveMachineGold::inst->rotationCount(0);
    // Drops the backend a previous test may have installed; the tests choose their own after this.
    engine::ads::Sdk::Get().SetBackend(nullptr);
    auto& sm = engine::SceneManager::Get();
    sm.LoadFromData("LayerApp", {{"layer", "LayerApp"}, {"objects", {AdScriptObject("RewardedVideos")}}});
    ads = IronSourceMono::inst.Get();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use ads
    // without checking it again.
    ASSERT_NE(ads, nullptr);
    // The receiver captures this fixture and lasts as long as the token, which is why the token is
    // a member and not a local.
    token = sm.Find("LayerApp")->layer->Receive<SignalOnNewPhysicsLayer>(
        [this](const SignalOnNewPhysicsLayer& s) { inputLayers.push_back(s.nameLayer); });
  }
  void TearDown() override {
    // The subscription ends before the scenes are unloaded, so no signal sent during the unload
    // reaches the fixture.
    token.Reset();
    engine::ads::Sdk::Get().SetBackend(nullptr);
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // Runs complete engine frames and not just one layer, because the video, the script and its
  // delays must all advance together.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(kDt);
  }
  // Rounds to the nearest frame: 0.2 s is 12 frames, even if the division comes out slightly below
  // 12.
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
  int32_t MainSpins() const { return DataSaveSlotMachine::inst->RotationCount(); }
  int32_t GoldSpins() const { return DataSaveMachineGold::inst->rotationCount(); }
  // The Sdk takes ownership of the backend; the returned pointer is good only until the next
  // SetBackend().
  ScriptedVideo* UseScripted() {
    auto b = std::make_unique<ScriptedVideo>();
    ScriptedVideo* raw = b.get();
    engine::ads::Sdk::Get().SetBackend(std::move(b));
    return raw;
  }

  // Owned by the scene, so it must be fetched again after the scene is reloaded.
  IronSourceMono* ads = nullptr;
  std::vector<std::string> inputLayers;
  engine::SignalToken token;
};

// Every way a video can end, from the press to the input coming back.
TEST_F(RewardedAds, OnlyAWatchedVideoPaysAndEveryEndingGivesTheInputBack) {
  // The last two cases end at once, yet their input must still wait for kAnswerDelay like the
  // others.
  struct Case {
    const char* name;
    const char* backend;
    Outcome next;
    float endsAfter;  // seconds until the video's last event
    const char* result;
    int32_t spins;
  } cases[] = {
      {"watched to the end", "test", Outcome::Rewarded, engine::ads::TestVideo::kSeconds, "rewarded", 10},
      {"closed early", "test", Outcome::Closed, engine::ads::TestVideo::kSeconds * engine::ads::TestVideo::kCloseAt,
       "closed", 0},
      {"failed to show", "test", Outcome::ShowFailed, 0.0f, "failed", 0},
      {"no videos at all", "none", Outcome::Rewarded, 0.0f, "unavailable", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend(c.backend));
    // Only the test backend has a video to instruct; for "none" this is null and the chosen
    // outcome is unused.
    if (auto* v = engine::ads::CurrentTestVideo()) v->SetNext(c.next);
    DataSaveSlotMachine::inst->RotationCount(0);
    inputLayers.clear();
    ads->ShowRewardedAd(Machine::main);
    const float back = c.endsAfter + IronSourceMono::kAnswerDelay;
    // The checks bracket the due moment: 0.1 s before it nothing may have happened, and 0.1 s
    // after it everything must have.
    Seconds(back - 0.1f);
    EXPECT_TRUE(inputLayers.empty()) << "still the video's turn";
    EXPECT_EQ(MainSpins(), 0) << "nothing before the delay";
    Seconds(0.2f);
    EXPECT_EQ(inputLayers, std::vector<std::string>{"LayerSlotsMachine"}) << "the input comes back once";
    EXPECT_EQ(MainSpins(), c.spins);
    EXPECT_EQ(ads->LastResult(), c.result);
    EXPECT_FALSE(engine::ads::Sdk::Get().backend().Showing());
    // Waits out the whole time-out, since one left running after a normal ending would hand the
    // input back a second time.
    Seconds(IronSourceMono::kAnswerTimeout);
    EXPECT_EQ(inputLayers.size(), 1u) << "the time-out has nothing left to give back";
    EXPECT_EQ(MainSpins(), c.spins);
  }
}

// The reward is the asking machine's, and so is the screen that gets the input.
TEST_F(RewardedAds, TheRewardPaysTheMachineWhoseBannerAsked) {
  // Both balances are set and checked, so a reward paid to the wrong machine, or to both, is
  // caught. In the first case gold starts at 1 and has to stay there. In the last, INT32_MAX - 3
  // plus 10 would pass the limit by 7, so the balance stops at INT32_MAX.
  struct Case {
    Machine machine;
    int32_t mainStart, goldStart;
    int32_t mainAfter, goldAfter;
    const char* inputLayer;
  } cases[] = {
      {Machine::main, 0, 1, 10, 1, "LayerSlotsMachine"},
      {Machine::gold, 0, 0, 0, 10, "LayerSlotMachineGold"},
      {Machine::main, INT32_MAX - 3, 0, INT32_MAX, 0, "LayerSlotsMachine"},  // spins clamp, never wrap
  };
  engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend("test"));
  for (const auto& c : cases) {
    SCOPED_TRACE(IronSourceMono::NameOf(c.machine));
    DataSaveSlotMachine::inst->RotationCount(c.mainStart);
    DataSaveMachineGold::inst->rotationCount(c.goldStart);
    inputLayers.clear();
    ads->ShowRewardedAd(c.machine);
    // Covers the full video and the answer delay, plus 0.1 s so that the payment frame has
    // certainly run.
    Seconds(engine::ads::TestVideo::kSeconds + IronSourceMono::kAnswerDelay + 0.1f);
    EXPECT_EQ(MainSpins(), c.mainAfter);
    EXPECT_EQ(GoldSpins(), c.goldAfter);
    EXPECT_EQ(inputLayers, std::vector<std::string>{c.inputLayer});
  }
}

// However often the script is enabled, and however many copies a scene has,
// each reward reaches one handler.
TEST_F(RewardedAds, EnablesNeverSubscribeTwice) {
  engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend("test"));
  auto& sdk = engine::ads::Sdk::Get();
  // The one subscriber is the script SetUp() loaded; the later counts are compared with this.
  ASSERT_EQ(sdk.Subscribers(), 1u);
  // Calls the hook directly on a script that is already enabled; a plain subscribe there would
  // raise the count to 2.
  ads->OnEnable();
  EXPECT_EQ(sdk.Subscribers(), 1u) << "an enable while enabled";
  ads->gameObject->SetActive(false);
  EXPECT_EQ(sdk.Subscribers(), 0u);
  ads->gameObject->SetActive(true);
  EXPECT_EQ(sdk.Subscribers(), 1u) << "disabled and enabled again";
  engine::SceneManager::Get().CreateObject(AdScriptObject("SecondCopy"), *engine::SceneManager::Get().Find("LayerApp"),
                                           nullptr);
  EXPECT_EQ(sdk.Subscribers(), 1u) << "a second copy stays idle";
  // The instance must still be the first script, since the copy has no subscription and could not
  // answer a request.
  EXPECT_EQ(IronSourceMono::inst.Get(), ads);

  ads->ShowRewardedAd(Machine::main);
  Seconds(engine::ads::TestVideo::kSeconds + IronSourceMono::kAnswerDelay + 0.1f);
  // A doubled subscription would show here as twice the spins.
  EXPECT_EQ(MainSpins(), IronSourceMono::kSpinsPerVideo);
}

// The SDK's events in the orders a real one may send them.
TEST_F(RewardedAds, EventsInAnyOrderPayOnce) {
  // Named after what the Sdk reports, so a case can list its events in the order they arrive.
  enum Event { Reward, Close, Fail };
  struct Case {
    const char* name;
    bool asked;
    std::vector<Event> events;
    int32_t spins;
    const char* result;
  } cases[] = {
      {"reward then close", true, {Reward, Close}, 10, "rewarded"},
      {"close then reward", true, {Close, Reward}, 10, "rewarded"},
      {"two rewards", true, {Reward, Reward, Close}, 10, "rewarded"},
      {"close alone", true, {Close}, 0, "closed"},
      {"show failed", true, {Fail}, 0, "failed"},
      {"a reward nobody asked for", false, {Reward}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script per case: what a previous case asked for is not this one's.
    engine::SceneManager::Get().UnloadNow("LayerApp");
    engine::SceneManager::Get().LoadFromData("LayerApp", {{"layer", "LayerApp"}, {"objects", {AdScriptObject("Ads")}}});
    // The unload ended the script the old pointer referred to, so it is looked up again before
    // use.
    ads = IronSourceMono::inst.Get();
    ASSERT_NE(ads, nullptr);
    ScriptedVideo* video = UseScripted();
    DataSaveSlotMachine::inst->RotationCount(0);
    if (c.asked) ads->ShowRewardedAd(Machine::main);
    // Confirms that the request reached the backend exactly once, and not at all in the case where
    // nobody asked.
    EXPECT_EQ(video->shows, c.asked ? 1 : 0);
    auto& sdk = engine::ads::Sdk::Get();
    for (Event e : c.events) {
      if (e == Reward) sdk.ReportRewarded({"Virtual Item", 1});
      if (e == Close) sdk.ReportClosed();
      if (e == Fail) sdk.ReportShowFailed({520, "expired"});
      // Leaves 12 frames between events, so each one is handled before the next arrives. In "close
      // then reward" the script has already seen the close when the reward comes.
      Seconds(0.2f);
    }
    // Lets the answer delay run out after the last event, so the spins and the result are final.
    Seconds(1.0f);
    EXPECT_EQ(MainSpins(), c.spins) << "ten spins whatever amount the SDK names";
    EXPECT_EQ(ads->LastResult(), c.result);
  }
}

// An SDK that never answers: the input comes back after the time-out, and a
// reward that still comes is paid.
TEST_F(RewardedAds, ASilentVideoGivesTheInputBackAndALateRewardStillPays) {
  // This backend never reports on its own, so nothing but the time-out can return the input.
  UseScripted();
  std::vector<std::string> seen;
  // Declared after seen and therefore destroyed before it, so the receiver never outlives the
  // vector it refers to.
  engine::SignalToken t = engine::SceneManager::Get().Find("LayerApp")->layer->Receive<SignalOnNewPhysicsLayer>(
      [&seen](const SignalOnNewPhysicsLayer& s) { seen.push_back(s.nameLayer); });
  ads->ShowRewardedAd(Machine::main);
  // Stops one second short of the time-out; the next wait ends one second past it.
  Seconds(IronSourceMono::kAnswerTimeout - 1);
  EXPECT_TRUE(seen.empty());
  Seconds(2);
  EXPECT_EQ(seen, std::vector<std::string>{"LayerSlotsMachine"});
  // By now the time-out has returned the input, so this pair may add the spins but must not send
  // the signal again.
  engine::ads::Sdk::Get().ReportRewarded({"Spins", 10});
  engine::ads::Sdk::Get().ReportClosed();
  Seconds(1);
  EXPECT_EQ(MainSpins(), 10);
  EXPECT_EQ(seen.size(), 1u) << "the screen already has its input";
}

// The stand-in video on screen: its panel counts down in game time, stops
// while the game is in the background, and goes when the video ends.
TEST_F(RewardedAds, TheTestVideoShowsACountdownPanelUntilItEnds) {
  engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend("test"));
  auto& sdk = engine::ads::Sdk::Get();
  ASSERT_TRUE(sdk.IsRewardedVideoAvailable());
  ads->ShowRewardedAd(Machine::main);
  // Looks up the newest persistent root on every call and gives null when there is none. The panel
  // is destroyed when the video ends, so a stored pointer would go stale.
  auto panel = [] { return engine::SceneManager::Get().Persistent().roots.empty() ? nullptr
                                                                                   : engine::SceneManager::Get().Persistent().roots.back().get(); };
  // Reads through panel() without a null check, so call it only while the video is showing.
  auto countdown = [&] { return panel()->FindChild("adCountdown")->GetComponent<engine::TextMesh>()->text; };
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->name, engine::ads::TestVideo::kTemplate);
  EXPECT_FALSE(sdk.IsRewardedVideoAvailable()) << "one video at a time";
  // After 1.5 s of a 5 s video 3.5 s remain: the text rounds up to 4 and the bar stands at 1.5 / 5
  // = 0.3.
  Seconds(1.5f);
  EXPECT_EQ(countdown(), "4");
  EXPECT_NEAR(panel()->FindChild("adProgress")->GetComponent<engine::Sprite>()->fillAmount, 0.3f, 0.01f);
  nlohmann::ordered_json state = sdk.State();
  EXPECT_TRUE(state["showing"].get<bool>());
  EXPECT_NEAR(state["countdown"].get<float>(), 3.5f, 0.02f);

  sdk.OnApplicationPause(true);
  // Ten seconds is far more than the 3.5 s left, so a countdown that ignored the pause would have
  // ended the video.
  Seconds(10);
  EXPECT_EQ(countdown(), "4") << "the video waits while the game is away";
  sdk.OnApplicationPause(false);
  // The 3.5 s left over from before the pause, plus a margin of 0.1 s.
  Seconds(3.6f);
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(sdk.State()["countdown"], nullptr);
  EXPECT_TRUE(sdk.IsRewardedVideoAvailable());
  // The spins come only after the answer delay, so the panel is gone before they are paid.
  Seconds(0.6f);
  EXPECT_EQ(MainSpins(), 10);
}

// The backend, the keys and the store page come from the settings file (or
// --test-ads), never from the code; a store page must be a plain web address.
TEST(AdsSettings, TheFileAndTheCommandLineChooseTheBackendAndThePage) {
  // An empty file entry means that no settings file is written. The command line wins over the
  // file, as "none" with testAds gives "test", and an unknown backend name falls back to "none".
  struct Case {
    const char* file;
    bool testAds;
    const char* backend;
    bool keySet;
    const char* page;
  } cases[] = {
      {"", false, "none", false, ""},
      {"", true, "test", false, ""},
      {R"({"ads": "test", "adsAppKey": "85460dcd", "adsRewardedUnit": "Rewarded_Video"})", false, "test", true, ""},
      {R"({"ads": "none"})", true, "test", false, ""},
      {R"({"ads": "real"})", false, "none", false, ""},
      {R"({"storePage": "https://store.example/apps/tarvelle"})", false, "none", false,
       "https://store.example/apps/tarvelle"},
      {R"({"storePage": "file:///etc/passwd"})", false, "none", false, ""},
      {R"({"storePage": "https://store.example/a b"})", false, "none", false, ""},
      {R"j({"storePage": "javascript:alert(1)"})j", false, "none", false, ""},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelle-ads-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  engine::SetStderrLevel(spdlog::level::off);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Removes the previous case's file, so a case without one really runs without one.
    std::filesystem::remove(dir / OnlineSettings::kFile);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Read() opens the file.
    if (*c.file) std::ofstream(dir / OnlineSettings::kFile) << c.file;
    engine::EngineOptions cli;
    cli.testAds = c.testAds;
    const OnlineSettings s = OnlineSettings::Read(dir, cli);
    EXPECT_EQ(s.ads.backend, c.backend);
    // Checks only whether a key was read, not its value.
    EXPECT_EQ(!s.ads.appKey.empty(), c.keySet);
    EXPECT_EQ(s.storePage, c.page);
    // The chosen name must also be one MakeBackend() knows, so the created backend has to report
    // the same name.
    EXPECT_EQ(engine::ads::MakeBackend(s.ads.backend)->Name(), c.backend);
  }
  engine::SetStderrLevel(spdlog::level::info);
  std::filesystem::remove_all(dir);

  // The first word is the program's name, as in a real argv. The cast is there because the parser
  // takes char**; the words are literals, so it may only read them.
  const char* argv[] = {"tarvelle", "--test-ads"};
  EXPECT_TRUE(engine::ParseCommandLine(2, const_cast<char**>(argv)).engine.testAds);
}

TEST(AdsScript, TheAdsCommandTakesOneEnding) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"ads fail", true}, {"ads close", true}, {"ads reward", true},
      {"ads", false},     {"ads skip", false}, {"ads fail close", false},
  };
  for (const auto& c : cases) {
    // Both are new for each line, so nothing from an earlier parse carries over into the next.
    engine::ScriptCommand cmd;
    std::string error;
    EXPECT_EQ(engine::ParseScriptLine(c.line, 1, cmd, error), c.ok) << c.line;
  }
}

}  // namespace
