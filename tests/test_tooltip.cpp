/*
 * Drives the tutorial actor through its lessons, speech bubble, tooltip box, tap cursor and swipe
 * hint, and checks them through the state dump and the scene objects. A case that needs lessons
 * adds its own coroutines to the emptied lesson table, sets tooltipStep, loads the tutorial scene
 * and then advances time by frames. Lessons after the first also need the island, whose touch
 * controller they wait for. The lesson table and the screen class are shared by the whole process,
 * so the fixture saves and restores both.
 */
#include <map>
#include <optional>

#include "app/actor_app.h"
#include "app/const_tooltips.h"
#include "app/layer_app.h"
#include "app/sound.h"
#include "framework/input.h"
#include "framework/moves.h"
#include "framework/screen_fit.h"
#include "framework/view_holders.h"
#include "hud_fixture.h"
#include "ui/actor_tooltip.h"

using nlohmann::json;

namespace {

class TooltipTest : public HudScene {
 protected:
  void SetUp() override {
    HudScene::SetUp();
    // Copies the lesson table before emptying it, so a case runs just the lessons it adds and
    // TearDown can put the original ones back.
    savedLessons_ = TutorialLessons::ByStep();
    TutorialLessons::ByStep().clear();
    savedClass_ = LayerApp::screenSizeType;
  }
  void TearDown() override {
    TutorialLessons::ByStep() = savedLessons_;
    LayerApp::screenSizeType = savedClass_;
    HudScene::TearDown();
  }
  ActorTooltip* LoadTutorial() {
    engine::SceneManager::Get().LoadNow("LayerTooltip");
    return IDentity::actorTooltip.Get();
  }
  json Tutorial() { return engine::StateDump::Build()["tutorial"]; }

  // Lessons that only note that they ran.
  void RecordingLessons(std::initializer_list<int> steps) {
    // Captured values stay in the closure and are not copied into the coroutine, so the closure
    // has to outlive the routine it started. These lessons have no co_await and end as soon as
    // they run.
    for (int s : steps)
      TutorialLessons::ByStep()[s] = [this, s](ActorTooltip&) -> Routine {
        ran.push_back(s);
        co_return;
      };
  }
  std::vector<int> ran;

 private:
  std::map<int, TutorialLesson> savedLessons_;
  CameraScreenSizeType savedClass_{};
};

}  // namespace

TEST_F(TooltipTest, RunsTheLessonOfTheStepAndMovesOnFromStepsNoLessonUses) {
  // Steps 21 and 22 have no lesson and move on to 23; 24 moves on to 25, where nothing runs. Step
  // 0 shows that a lesson which leaves the step alone runs once, not over and over.
  struct Case {
    int step;
    std::vector<int> ran;
    int stepAfter;
  } cases[] = {
      {0, {0}, 0},      {3, {3}, 3},    {20, {20}, 20}, {21, {23}, 23}, {22, {23}, 23},
      {24, {}, 25},     {26, {}, 26},   {99, {}, 99},   {100, {}, 100}, {150, {}, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ran.clear();
    TutorialLessons::ByStep().clear();
    RecordingLessons({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23});
    DataSaveGame::inst->tooltipStep = c.step;
    LoadIsland();
    ASSERT_NE(LoadTutorial(), nullptr);
    Run(1.5);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(DataSaveGame::inst->tooltipStep, c.stepAfter);
    const json t = Tutorial();
    EXPECT_EQ(t["present"], true);
    EXPECT_EQ(t["lesson"], c.step >= ConstTooltips::stepFullEndEndTolltips ? "starting" : "idle")
        << "at 100 and above no lesson ever starts";
    engine::SceneManager::Get().UnloadNow("LayerTooltip");
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

TEST_F(TooltipTest, ALessonThatRaisesTheStepIsFollowedByTheNextOne) {
  // Raising the step inside the lesson is what hands over: once this one has returned, the actor
  // looks at the step again and finds 6.
  TutorialLessons::ByStep()[5] = [this](ActorTooltip&) -> Routine {
    ran.push_back(5);
    DataSaveGame::inst->tooltipStep = 6;
    co_await engine::NextFrame{};
  };
  RecordingLessons({6});
  DataSaveGame::inst->tooltipStep = 5;
  ASSERT_NE(LoadTutorial(), nullptr);
  Run(1.0);
  EXPECT_TRUE(ran.empty()) << "every lesson but the first waits for a touch controller";
  LoadIsland();
  Run(0.5);
  EXPECT_EQ(ran, (std::vector<int>{5, 6}));
}

TEST_F(TooltipTest, WithoutLessonsTheActorIdlesAndTheIslandStaysUsable) {
  DataSaveGame::inst->tooltipStep = 25;
  LoadIsland();
  ASSERT_NE(LoadTutorial(), nullptr);
  Run(1.5);
  EXPECT_EQ(Tutorial()["state"], "none");
  EXPECT_EQ(Tutorial()["lesson"], "idle");
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
  Tap("shop");
  Run(0.3);
  EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Shop") << "the tap reached the HUD, which opened the shop";
}

TEST_F(TooltipTest, TheRiggedSpinNeverCallsAnUnsetRoutine) {
  ActorTooltip* a = LoadTutorial();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->arrWinLineSet[0], Enums::TypeSlot::slotGreen);
  EXPECT_EQ(a->coinNum, 12) << "set in the scene";
  // Called twice without a routine, it gives back a handle that is not running and logs the
  // message once, not once per call.
  EXPECT_FALSE(a->CorFunc().IsRunning());
  EXPECT_FALSE(a->CorFunc().IsRunning());
  EXPECT_EQ(Logged("no reward routine set"), 1);
  a->corFunc = [] {
    DataSaveSlotMachine::inst->valueTempGold = 600;
    return engine::RoutineHandle{};
  };
  a->CorFunc();
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 600);
}

TEST_F(TooltipTest, HeroBubbleSlidesInWithItsFaceAndTextAndLeaves) {
  std::vector<SignalSoundPlay> sounds;
  Listen(sounds);
  ActorTooltip* a = LoadTutorial();
  ASSERT_NE(a, nullptr);
  Run(0.6);
  a->CreateTextHero(1, "txt_hud_shop");
  engine::GameObject* bubble = engine::ObjectOf(a->entTextHero);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->Position().x, ActorTooltip::kHeroAway);
  auto* faces = bubble->GetComponent<MonoPictures>();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(faces->sprites[i]->visible, i == 1) << i;
  EXPECT_EQ(bubble->GetComponent<MonoTxt>()->descriptions[0]->text, "Shop");
  EXPECT_TRUE(Tutorial()["bubble"].get<bool>());

  float maxX = 0;
  bool arrived = false;
  std::optional<double> soundAt;
  for (double t = 0; t < 1.0; t += kDt) {
    Frame();
    const float x = bubble->Position().x;
    // The peak is measured after arrival, so that the way in does not hide the bounce. The flag
    // stays true although the bubble then moves out again.
    arrived = arrived || x <= ActorTooltip::kHeroAt + 0.5f;
    if (arrived) maxX = std::max(maxX, x);
    if (!soundAt)
      for (auto& s : sounds)
        if (s.nameClip == NameClip::sound_table_wood) soundAt = t;
  }
  ASSERT_TRUE(soundAt);
  EXPECT_NEAR(*soundAt, 0.25, 0.04);
  EXPECT_EQ(bubble->Position().x, ActorTooltip::kHeroAt);
  EXPECT_EQ(bubble->Position().y, a->yHeroPos);
  EXPECT_NEAR(maxX, ActorTooltip::kHeroBounce, 5.0f) << "the bounce out and back";
  EXPECT_FALSE(engine::World::Get().Has<ComponentMoveBezierLine>(a->entTextHero)) << "settled";

  // The state reports the bubble as gone at once, while its object lives on until it has slid off
  // the screen.
  a->DellTextHero();
  EXPECT_FALSE(Tutorial()["bubble"].get<bool>());
  Run(0.5);
  EXPECT_EQ(Find("tooltipHeroNorm"), nullptr) << "gone once it left the screen";
}

TEST_F(TooltipTest, TooltipBoxGrowsTypesItsTextAndGoesWithTheCursor) {
  ActorTooltip* a = LoadTutorial();
  ASSERT_NE(a, nullptr);
  a->DellTooltip();  // nothing to remove
  a->CreateTooltip(540, 900, 0, "txt_hud_attack");
  a->CreateeCursorTap(540, 700, 0, ScreenPosType::none);
  engine::GameObject* box = engine::ObjectOf(a->eTooltip);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->transform.localScale.x, 0.0f);
  Run(0.1);
  EXPECT_GT(box->transform.localScale.x, 0.0f);
  EXPECT_LT(box->transform.localScale.x, 1.0f);
  Run(0.5);
  EXPECT_EQ(box->transform.localScale.x, 1.0f);
  EXPECT_EQ(box->GetComponent<MonoTxtLetterByLetter>()->txt->text, "Attack");
  EXPECT_TRUE(Tutorial()["tooltip"].get<bool>());
  a->DellTooltip();
  Frame();
  EXPECT_EQ(Find("tooltip"), nullptr);
  EXPECT_EQ(Find("tooltipCursorTap"), nullptr);
  EXPECT_TRUE(Tutorial()["cursor"].is_null());
  a->DellTooltip();
}

TEST_F(TooltipTest, TapCursorFollowsTheScreenClassAndNamesItsTarget) {
  // On a 16:9 screen downScreen adds 170 to y and upScreen takes off 130: -40 becomes 130, -20
  // becomes 150 and 1947 becomes 1817. In the last two rows, with no anchor or with the other
  // screen class, y stays as given.
  struct Case {
    CameraScreenSizeType screen;
    float x, y;
    ScreenPosType anchor;
    float shownY;
    const char* target;
  } cases[] = {
      {CameraScreenSizeType::to16on9, 130, -40, ScreenPosType::downScreen, 130, "shop"},
      {CameraScreenSizeType::to16on9, 950, -20, ScreenPosType::downScreen, 150, "attack"},
      {CameraScreenSizeType::to16on9, 81.5f, 1947, ScreenPosType::upScreen, 1817, "heroBar"},
      {CameraScreenSizeType::to16on9, 540, 960, ScreenPosType::none, 960, ""},
      {CameraScreenSizeType::other, 540, 960, ScreenPosType::upScreen, 960, ""},
  };
  LoadIsland();
  ActorTooltip* a = LoadTutorial();
  ASSERT_NE(a, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    LayerApp::screenSizeType = c.screen;
    a->CreateeCursorTap(c.x, c.y, 0, c.anchor);
    engine::GameObject* cursor = engine::ObjectOf(a->eCursorTap);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Position().y, c.shownY);
    EXPECT_EQ(a->CursorTarget(), c.target);
    EXPECT_EQ(Tutorial()["cursor"]["target"], c.target);
  }
  size_t cursors = 0;
  engine::SceneManager::Get().Find("LayerTooltip")->ForEachObject([&](engine::GameObject& o) {
    // No frame runs between the cases, so replaced cursors may still be listed; those already
    // marked destroyed do not count.
    if (!o.Destroyed() && o.name == "tooltipCursorTap") ++cursors;
  });
  EXPECT_EQ(cursors, 1u) << "a new cursor replaces the last one";
}

TEST_F(TooltipTest, TheStateShowsWhatTheLessonWaitsFor) {
  LoadIsland();
  Run(0.1);
  std::vector<std::string> steps;
  // Three waits in a row, each of which must show in the state while it is pending. The lesson
  // appends a name when a wait ends, so steps tells how far it got.
  TutorialLessons::ByStep()[12] = [&steps](ActorTooltip& a) -> Routine {
    a.CreateeCursorTap(950, -20, 0, ScreenPosType::downScreen);
    // Handles are named before the co_await: temporaries there are destroyed twice by this compiler.
    engine::RoutineHandle tap = a.layer->Run(a.WaitForTap());
    co_await tap;
    steps.push_back("tapped");
    a.DellTooltip();
    engine::RoutineHandle layer = a.layer->Run(a.WaitInputLayer("UI_Bilding"));
    co_await layer;
    steps.push_back("layer");
    engine::RoutineHandle time = a.layer->Run(a.WaitTime(1.0));
    co_await time;
    steps.push_back("time");
  };
  DataSaveGame::inst->tooltipStep = 12;
  ASSERT_NE(LoadTutorial(), nullptr);
  Run(1.0);
  EXPECT_EQ(Tutorial()["state"], "idle");
  EXPECT_EQ(Tutorial()["lesson"], "lesson 12");
  EXPECT_EQ(Tutorial()["waitsFor"], json({{"tap", "attack"}}));
  // The signal ends the wait without a real tap. The state named the attack button because the
  // cursor, given as (950, -20), is shifted to y 150, where that button is its target.
  engine::Broadcast(SignalOnTapScreen{});
  Run(0.1);
  EXPECT_EQ(steps, std::vector<std::string>{"tapped"});
  EXPECT_EQ(Tutorial()["waitsFor"], json({{"inputLayer", "UI_Bilding"}}));
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Bilding"});
  Run(0.1);
  EXPECT_EQ(steps.size(), 2u);
  // About 0.1 s of the 1 s wait has passed since the layer signal, so the remainder must lie
  // between 0.8 and 1.0.
  const double left = Tutorial()["waitsFor"]["seconds"].get<double>();
  EXPECT_GT(left, 0.8);
  EXPECT_LE(left, 1.0);
  Run(1.0);
  EXPECT_EQ(steps.size(), 3u);
  EXPECT_TRUE(Tutorial()["waitsFor"].is_null());
  EXPECT_EQ(Tutorial()["lesson"], "idle");
}

TEST_F(TooltipTest, SwipeHintRepeatsWhileTheScreenStays) {
  // The hint lasts as long as the app stays on the named screen, so the test loads a scene with
  // nothing but an ActorApp and sets curScene by hand.
  engine::SceneManager::Get().LoadFromData(
      "AppOnly", {{"objects", {{{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}}}}});
  ActorApp* app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  ASSERT_NE(app, nullptr);
  app->curScene = "LayerGame";
  bool done = false;
  TutorialLessons::ByStep()[0] = [&done](ActorTooltip& a) -> Routine {
    engine::RoutineHandle hint = a.layer->Run(a.SwipeHint({540, 600, 0}, {540, 1300, 0}, "LayerGame", TypeSwipe::up));
    co_await hint;
    done = true;
  };
  DataSaveGame::inst->tooltipStep = 0;
  ASSERT_NE(LoadTutorial(), nullptr);
  Run(0.9);
  EXPECT_EQ(Tutorial()["waitsFor"], json({{"swipe", "up"}}));
  int handsSeen = 0;
  float lastY = 0;
  // The hand may come and go as the hint repeats, so the loop counts the frames that show it and
  // wants more than 60 of 120. The swipe goes up from y 600, so the last seen position must not
  // lie below that.
  for (int i = 0; i < 120; ++i) {
    Frame();
    if (engine::GameObject* hand = Find("tooltipCursorSwip")) {
      ++handsSeen;
      lastY = hand->Position().y;
    }
  }
  EXPECT_GT(handsSeen, 60);
  EXPECT_GE(lastY, 600.0f);
  EXPECT_FALSE(done);
  // Time alone does not end the hint: done is still false after the 120 frames and turns true
  // within 1.2 s of the new scene name.
  app->curScene = "LayerSlotsMachine";
  Run(1.2);
  EXPECT_TRUE(done) << "the hint ends once the screen changed";
  EXPECT_EQ(Find("tooltipCursorSwip"), nullptr);
}
