// The rate-the-game popup in its event scene, with a touch controller and
// frames stepped by hand: when it opens, what each answer does, when it comes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/url.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "online/online_settings.h"
#include "online/rating_popup.h"
#include "shop/save_events.h"
#include "offer_saves.h"

namespace {

// The page that must come back unchanged from the list of opened pages when Rate is pressed.
constexpr const char* kPage = "https://store.example/apps/tarvelle";

class RatingPopup : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;
  // Slide-in, bounce and settle, with a frame to spare.
  static constexpr float kArrive = 0.6f;
  // The press lands, the panel leaves.
  static constexpr float kClose = 0.6f;

  // Sets up the one situation in which the popup opens: city level 15, never shown, on the island,
  // no raid. The saves come first and the popup's scene last, because the popup reads them once
  // frames run. Tests that want another start change the saves and call LoadPopup again.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    engine::Jobs::SetInline(true);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveGame::inst->numCityLevel = 15;
    DataEventSave00::inst = std::make_unique<DataEventSave00>();
    DataEventSave00::inst->Setup();
    UseStorePage(kPage);
    engine::Url::ForgetOpened();
    // Answers as if the page had opened, so no browser is started, and the tests read the attempts
    // from Url::Opened.
    engine::Url::SetOpener([](const std::string&) { return true; });
    auto& sm = engine::SceneManager::Get();
    sm.LoadFromData("LayerApp", {{"layer", "LayerApp"}});
    sm.LoadFromData("Touch", {{"objects",
                               {{{"template", "MouseActorController"}},
                                {{"name", "StateGame"}, {"components", {{{"type", "ActorStateGame_AlphaPhysicsLayer"}}}}}}}});
    token = sm.Find("LayerApp")->layer->Receive<SignalOnNewPhysicsLayer>(
        [this](const SignalOnNewPhysicsLayer& s) { inputLayers.push_back(s.nameLayer); });
    SetLayer("LayerGame");
    LoadPopup();
  }
  // The subscription goes before the scene whose layer it listens to. The opener, the settings,
  // the job mode and the log level are shared by the whole process, so they are put back for the
  // tests that follow.
  void TearDown() override {
    token.Reset();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    engine::Url::SetOpener({});
    engine::Url::ForgetOpened();
    OnlineSettings::Hold({});
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // Replaces the held settings as a whole, so everything but the store page falls back to its
  // default.
  static void UseStorePage(const std::string& page) {
    OnlineSettings s;
    s.storePage = page;
    OnlineSettings::Hold(s);
  }
  // Gives the test a new popup by reloading its scene. The offers are held back in the record
  // table first, so call this after Setup, which prepares that table anew. The old popup pointer
  // is invalid from the unload on.
  void LoadPopup() {
    KeepOffersAway(DataEventSave00::inst->dictRareBanners);  // the store offers share the scene
    auto& sm = engine::SceneManager::Get();
    if (sm.IsLoaded("LayerEvent")) sm.UnloadNow("LayerEvent");
    sm.FlushDestroyed();
    sm.LoadNow("LayerEvent");
    popup = ActorPopUpRating::inst.Get();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(popup, nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(kDt);
  }
  // Rounds to whole frames, so 0.6 s is 36 frames even if the division comes out slightly below.
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
  void SetLayer(const std::string& name) { engine::Broadcast(SignalOnNewPhysicsLayer{name}); }
  void Raid(bool on) { ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame = on ? TagStateGame::Attack : TagStateGame::Main; }

  bool Open() const { return ActorPopUpRating::StateDump()["open"].get<bool>(); }
  // Fetch the record anew each time instead of keeping the reference: a test may replace the whole
  // table. A missing record throws.
  RareBanner& Record() { return DataEventSave00::inst->dictRareBanners.at("popup"); }
  static engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    for (auto& s : engine::SceneManager::Get().Scenes())
      s->ForEachObject([&](engine::GameObject& o) {
        if (!found && !o.Destroyed() && o.name == name) found = &o;
      });
    return found;
  }
  static MonoMouseOnTriggerEnterButton* Button(const std::string& name) {
    engine::GameObject* o = Find(name);
    return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  }
  // A finger's tap: a button that is not interactable does nothing.
  bool Press(const std::string& name) {
    MonoMouseOnTriggerEnterButton* b = Button(name);
    // The two reasons for false, no such button and a button that is off, are not told apart here.
    if (!b || !b->interactable()) return false;
    // Runs the button's action directly, with no touch position involved, so a panel covering the
    // button would go unnoticed.
    b->Action()(popup->entity);
    return true;
  }
  // Opens the popup and waits until its buttons answer.
  void OpenAndSettle() {
    Seconds(0.5f);
    ASSERT_TRUE(Open());
    Seconds(kArrive);
  }

  // Not owned: the scene owns the popup, and LoadPopup renews this pointer.
  ActorPopUpRating* popup = nullptr;
  std::vector<std::string> inputLayers;
  engine::SignalToken token;
};

TEST_F(RatingPopup, OpensOnTheIslandOnceTheCityIsAtFifteen) {
  // Each row after the first changes one condition of the case that opens, so a failing row names
  // the condition at fault.
  struct Case {
    const char* name;
    int cityLevel;
    const char* layer;
    bool raid;
    bool shownBefore;
    bool opens;
  } cases[] = {
      {"level 15 on the island", 15, "LayerGame", false, false, true},
      {"level 14", 14, "LayerGame", false, false, false},
      {"on the slot screen", 15, "LayerSlotsMachine", false, false, false},
      {"in a build panel", 15, "UI_Bilding", false, false, false},
      {"during a raid", 15, "LayerGame", true, false, false},
      {"shown already, no time away", 15, "LayerGame", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->numCityLevel = c.cityLevel;
    DataSaveGame::inst->popUpLike = c.shownBefore;
    // Puts the records back, so that an opening in an earlier row leaves no trace in this one.
    DataEventSave00::inst->Setup();
    SetLayer(c.layer);
    Raid(c.raid);
    LoadPopup();
    Seconds(3);
    EXPECT_EQ(Open(), c.opens);
    // An open popup moves the input to its own layer. If it stays shut, the layer broadcast by
    // this row is still the last one heard.
    EXPECT_EQ(inputLayers.back(), c.opens ? "UI_Shop" : c.layer);
  }
}

TEST_F(RatingPopup, OpensTwoFramesAfterTheLevelIsReached) {
  // No frame has run since SetUp, so the popup has not yet had a chance to open at level 15.
  DataSaveGame::inst->numCityLevel = 14;
  Seconds(2);
  ASSERT_FALSE(Open());
  DataSaveGame::inst->numCityLevel = 15;
  int frames = 0;
  // The limit of 60 frames lets the test fail instead of hanging when the popup does not open.
  while (!Open() && frames < 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_GE(frames, 2);
  EXPECT_LE(frames, 5);
}

TEST_F(RatingPopup, EachAnswerClosesItAsItSays) {
  // Later is the one answer that leaves the question open. Rate without a store page still counts
  // as answered, but opens nothing.
  struct Case {
    const char* name;
    const char* button;
    const char* page;
    bool answered;
    size_t pagesOpened;
  } cases[] = {
      {"Later", "ratingLater", kPage, false, 0},
      {"No thanks", "ratingNo", kPage, true, 0},
      {"Rate", "ratingRate", kPage, true, 1},
      {"Rate without a store page", "ratingRate", "", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Showing the popup sets this flag, so without the reset the second row would not open.
    DataSaveGame::inst->popUpLike = false;
    DataEventSave00::inst->Setup();
    engine::Url::ForgetOpened();
    UseStorePage(c.page);
    SetLayer("LayerGame");
    LoadPopup();
    EXPECT_FALSE(Button("ratingLater")) << "not before it opens";
    Seconds(0.5f);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(Button(c.button)->interactable()) << "nothing answers while the panel comes down";
    Seconds(kArrive);
    for (const char* b : {"ratingLater", "ratingNo", "ratingRate"}) EXPECT_TRUE(Button(b)->interactable()) << b;
    // Drops the switch to the popup's layer, so the comparison after closing sees exactly one
    // change, back to the island.
    inputLayers.clear();
    ASSERT_TRUE(Press(c.button));
    // Another answer tapped while the first one lands: the first answer stands.
    Frames(3);
    // The result is not checked on purpose: whether the second button is already off or its tap is
    // dropped, the outcome below must be that of the first answer.
    Press(std::string(c.button) == "ratingNo" ? "ratingLater" : "ratingNo");
    Seconds(kClose);
    EXPECT_FALSE(Open());
    EXPECT_EQ(inputLayers, std::vector<std::string>{"LayerGame"});
    EXPECT_EQ(Record().offEvent, c.answered);
    // Set after Later too: the flag says that the question was shown, while offEvent says that it
    // was answered.
    EXPECT_TRUE(DataSaveGame::inst->popUpLike);
    EXPECT_EQ(Record().timeOffline, 0.0f);
    Seconds(0.3f);
    EXPECT_EQ(engine::Url::Opened().size(), c.pagesOpened);
    if (c.pagesOpened) {
      EXPECT_EQ(engine::Url::Opened().back(), kPage);
    }
  }
}

// After Later the question waits for three days spent away; an answer ends it for good.
TEST_F(RatingPopup, ComesBackAfterThreeDaysAwayUnlessAnswered) {
  // Three days are 3 * 24 * 3600 = 259200 seconds, and the limit itself counts: 259199 keeps the
  // popup shut and 259200 opens it.
  struct Case {
    const char* name;
    const char* answer;
    float away;
    bool tableReplaced;  // the time arrives with a resume's reloaded table
    bool reopens;
  } cases[] = {
      {"Later, back at once", "ratingLater", 0.0f, false, false},
      {"Later, a second short", "ratingLater", 259199.0f, false, false},
      {"Later, three days", "ratingLater", 259200.0f, false, true},
      {"Later, a week", "ratingLater", 604800.0f, false, true},
      {"Later, three days in a reloaded table", "ratingLater", 259200.0f, true, true},
      {"No thanks, a week", "ratingNo", 604800.0f, false, false},
      {"Rate, a week", "ratingRate", 604800.0f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->popUpLike = false;
    DataEventSave00::inst->Setup();
    SetLayer("LayerGame");
    LoadPopup();
    OpenAndSettle();
    ASSERT_TRUE(Press(c.answer));
    Seconds(kClose + 0.3f);
    ASSERT_FALSE(Open());
    Seconds(2);
    EXPECT_FALSE(Open()) << "no time away yet";
    if (c.tableReplaced) {
      // Changes a copy and moves it in, so the record becomes a different object. A popup that
      // held on to the old record would miss the time and stay shut.
      auto table = DataEventSave00::inst->dictRareBanners;
      table.at("popup").timeOffline = c.away;
      DataEventSave00::inst->dictRareBanners = std::move(table);
    } else {
      Record().timeOffline = c.away;
    }
    Seconds(2);
    EXPECT_EQ(Open(), c.reopens);
    if (c.reopens) {
      // The reopening uses up the time away, so another Later needs three new days.
      EXPECT_EQ(Record().timeOffline, 0.0f) << "the wait starts over";
    }
  }
}

TEST_F(RatingPopup, TheTapHintShowsASecondInAndGoesWithThePopup) {
  Seconds(0.5f);
  ASSERT_TRUE(Open());
  auto hint = [] { return ActorPopUpRating::StateDump()["tapHint"].get<bool>(); };
  // This is 1.1 s after loading, still too early for the hint; the next 0.6 s take it to 1.7 s.
  Seconds(0.6f);
  EXPECT_FALSE(hint());
  Seconds(0.6f);
  EXPECT_TRUE(hint());
  ASSERT_TRUE(Press("ratingLater"));
  Seconds(0.25f);
  EXPECT_TRUE(Open());
  EXPECT_FALSE(hint()) << "gone with the answer, before the panel has left";
  Seconds(kClose);
  EXPECT_FALSE(Open());

  // Answered before the hint came: it is gone again at once and the question counts as shown.
  DataSaveGame::inst->popUpLike = false;
  DataEventSave00::inst->Setup();
  SetLayer("LayerGame");
  LoadPopup();
  // Ends 1.1 s after loading, the moment at which the hint was still hidden above, so the answer
  // comes before it.
  OpenAndSettle();
  ASSERT_TRUE(Press("ratingNo"));
  Seconds(1.0f);
  EXPECT_FALSE(hint());
  EXPECT_TRUE(DataSaveGame::inst->popUpLike);
  // The cursor object itself must be gone as well, not just reported as hidden.
  EXPECT_EQ(Find("tooltipCursorTap"), nullptr);
}

}  // namespace
