/*
 * Steps the engine frame by frame to check the loading screen's timing, then tests the term lookup
 * of the localization package. The fixture loads the real loading scene and a small probe scene
 * whose layer counts camera signals, and Run turns seconds into fixed frames, so results depend on
 * frame count and not on real time. The loading tests follow one timeline: a wait, the slide-in
 * clip, a five-second fill, then a slide-out once idle is asked for. SceneManager, the engine and
 * the shared localization package outlive a test, so scenes must be unloaded at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/actor_load_game.h"
#include "app/localization.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

using engine::SceneManager;

namespace {

class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    auto& sm = SceneManager::Get();
    sm.LoadFromData("LayerLoadGame", engine::Assets::LoadJson("scenes", "LayerLoadGame"));
    // A separate scene listens for the signal, because its layer stays loaded when the loading
    // scene unloads itself.
    engine::Scene& probe = sm.LoadFromData("Probe", {{"layer", "Layer"}});
    token_ = probe.layer->Receive<SignalCameraMainOn>([this](const SignalCameraMainOn&) { ++cameraOn; });
    load = ActorLoadGame::Instance();
    ASSERT_NE(load, nullptr);
    clipIn = ClipLength("animOnScreen");
  }
  void TearDown() override {
    // The handler captures this, so the token is given up before the scenes go and before the
    // fixture is destroyed.
    token_ = {};
    SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  float ClipLength(const std::string& name) const {
    // A missing animator, controller or clip gives 0, which shortens the expected timeline instead
    // of crashing the test.
    auto* c = load->animator.Get() ? load->animator.Get()->runtimeAnimatorController() : nullptr;
    auto* clip = c ? c->FindClip(name) : nullptr;
    return clip ? clip->length : 0.0f;
  }
  // Frames of dt until `seconds` have passed.
  static void Run(double seconds, float dt) {
    // Rounding avoids losing a frame to float error: 0.1 s at 1/60 is 6 frames.
    for (long n = std::lround(seconds / dt); n > 0; --n) engine::Engine::Get().Frame(dt);
  }
  // -1 marks a missing picture, so it can't pass for an empty one at 0.
  float Fill() const { return load->ProgressPicture() ? load->ProgressPicture()->fillAmount : -1.0f; }

  ActorLoadGame* load = nullptr;
  float clipIn = 0;
  int cameraOn = 0;

 private:
  engine::SignalToken token_;
};

}  // namespace

TEST_F(LoadingScreenTest, ProgressFillsOverFiveSecondsAfterTheSlideIn) {
  ASSERT_NE(load->ProgressPicture(), nullptr);
  const float dt = 1.0f / 60;
  Run(0.1, dt);
  EXPECT_EQ(Fill(), 0.0f);
  EXPECT_TRUE(load->monoGo.Get()->goList[0]->ActiveSelf()) << "the first object shows when loading starts";
  // The 0.1 s already run is taken off, which puts this point 2.5 s into the fill: 2.5 / 5 = 0.5.
  // The tolerance of 0.02 equals 0.1 s of filling.
  Run(3.4 + clipIn + 2.5 - 0.1, dt);
  EXPECT_NEAR(Fill(), 0.5f, 0.02f);
  // Now 4.9 s into the fill, about 0.98; the next 0.2 s crosses the end at 5 s.
  Run(2.4, dt);
  EXPECT_LT(Fill(), 1.0f);
  Run(0.2, dt);
  EXPECT_EQ(Fill(), 1.0f);
  EXPECT_TRUE(SceneManager::Get().IsLoaded("LayerLoadGame")) << "only the login step closes it";
  EXPECT_EQ(cameraOn, 0);
}

TEST_F(LoadingScreenTest, AHugeFrameFillsInOneStep) {
  auto& eng = engine::Engine::Get();
  eng.Frame(0.01f);  // the machine joins and the starter begins
  eng.Frame(0.01f);
  Run(3.4 + clipIn - 0.05, 0.01f);
  ASSERT_EQ(Fill(), 0.0f);
  // Six seconds is more than the whole fill, so the amount must stop at exactly 1 in one step.
  eng.Frame(6.0f);
  EXPECT_EQ(Fill(), 1.0f);
  EXPECT_TRUE(load->cAI->handleStarter.IsRunning());
  // The loop's own frame wait, then the one more frame.
  eng.Frame(0.01f);
  eng.Frame(0.01f);
  EXPECT_FALSE(load->cAI->handleStarter.IsRunning());
}

TEST_F(LoadingScreenTest, IdleSlidesOutSendsTheCameraSignalAndUnloads) {
  const float dt = 1.0f / 60;
  Run(0.1, dt);
  // Asked early: the slide-out waits for the starter to end.
  UtilsProcessor::EnableBehaviour(load->entity, EnumAI::idle);
  // This ends 4.1 s into the fill, so the starter still runs and the early request must have had
  // no effect yet.
  Run(3.4 + clipIn + 4.0, dt);
  EXPECT_EQ(cameraOn, 0);
  EXPECT_TRUE(SceneManager::Get().IsLoaded("LayerLoadGame"));
  // One second more takes the fill past its end; the clip length and a 0.2 s margin cover the
  // slide-out.
  Run(1.0 + ClipLength("animOffScreen") + 0.2, dt);
  EXPECT_EQ(cameraOn, 1);
  EXPECT_FALSE(SceneManager::Get().IsLoaded("LayerLoadGame"));
  EXPECT_EQ(ActorLoadGame::single.Get(), nullptr);
}

// ---- terms -------------------------------------------------------------------

TEST(Terms, CsvColumnsQuotesAndLookup) {
  localization::LocalizationPackage p;
  auto& src = p.AddSource("test");
  // One text holds the awkward cases: a byte-order mark, mixed line ends, a quoted comma, doubled
  // quotes, a row without its Russian column and a row with an empty key.
  ASSERT_TRUE(src.AddCsv("\xEF\xBB\xBFKey,English,Russian\r\n"
                         "txt_a,Play,Играть\r\n"
                         "txt_b,\"Yes, \"\"now\"\"\",\"Да, сейчас\"\n"
                         "txt_only_en,Only\n"
                         ",orphan,row\n"));
  EXPECT_EQ(p.CurrentLanguage(), nullptr);
  EXPECT_FALSE(p.GetTranslation("txt_a"));
  ASSERT_TRUE(p.SetCurrentLanguage("English"));
  struct Case { const char* language; const char* term; std::optional<std::string> text; };
  const Case cases[] = {
      {"English", "txt_a", "Play"},        {"English", "txt_b", "Yes, \"now\""},
      {"Russian", "txt_a", "Играть"},      {"Russian", "txt_b", "Да, сейчас"},
      {"Russian", "txt_only_en", std::nullopt}, {"English", "missing", std::nullopt},
  };
  // The Russian lookup of txt_only_en expects nothing, so a gap in one language is not filled from
  // another.
  for (auto& c : cases) {
    ASSERT_TRUE(p.SetCurrentLanguage(c.language));
    EXPECT_EQ(p.GetTranslation(c.term), c.text) << c.language << " " << c.term;
  }
  EXPECT_FALSE(p.SetCurrentLanguage("Klingon"));
  EXPECT_EQ(*p.CurrentLanguage(), "English") << "a failed switch keeps the language";
  EXPECT_FALSE(src.AddCsv("")) << "a text without a header row adds nothing";
}

TEST(Terms, PackagedTermsLoadInEnglish) {
  auto& p = localization::LocalizationPackage::Get();
  ASSERT_NE(p.CurrentLanguage(), nullptr);
  EXPECT_EQ(*p.CurrentLanguage(), "English");
  EXPECT_EQ(p.GetTranslation("txt_play"), "Play");
}

TEST(Terms, RemoteUpdateRaisesTheFlagEvenOnError) {
  engine::SetStderrLevel(spdlog::level::off);
  auto& sm = SceneManager::Get();
  sm.LoadFromData("Loc", {{"layer", "Layer"},
                          {"objects", {{{"name", "L"}, {"components", {{{"type", "ActorLocalizationManager"}}}}}}}});
  ActorLocalizationManager* loc = ActorLocalizationManager::inst.Get();
  ASSERT_NE(loc, nullptr);
  // The flag is still down after these frames, so the later change comes from the raised update
  // and not from start-up.
  for (int i = 0; i < 3; ++i) engine::Engine::Get().Frame(1.0f / 60);
  EXPECT_FALSE(loc->onUpdateFromGoogle);
  localization::LocalizationPackage::Get().Sources().front()->RaiseUpdateFromRemote(false, "sheet not reachable");
  EXPECT_TRUE(loc->onUpdateFromGoogle);
  sm.UnloadAll();
  // The actor is gone; a late update must not reach it.
  localization::LocalizationPackage::Get().Sources().front()->RaiseUpdateFromRemote(true, "");
  engine::SetStderrLevel(spdlog::level::info);
}
