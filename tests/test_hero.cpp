/*
 * Checks how the hero's stage follows the city level, from the plain calculation up to the panel
 * and the bar on the HUD. The calculation tests set up DataSaveGame::inst themselves and clear it
 * again, because the code under test reads the stage from that shared object. The panel tests set
 * stage and level first, then load the island and open the panel on it, and run frames until the
 * animations have ended. They unload the island between cases so that the next one builds its
 * screen from the new values.
 */
#include <filesystem>

#include "app/save/helper_saving.h"
#include "framework/buttons.h"
#include "framework/view_holders.h"
#include "hud_fixture.h"
#include "islands/const_hero.h"
#include "islands/hero.h"

namespace {

class HeroTest : public HudScene {
 protected:
  // The panel is placed in the island's own layer, so LoadIsland must have run: the result of Find
  // is used without a check. Gives null when the object cannot be made or lacks the component.
  ActorUIHero* OpenPanel() {
    engine::Layer* layer = engine::SceneManager::Get().Find("LayerGame")->layer.get();
    engine::GameObject* o = engine::SceneManager::Get().Instantiate("UI_Hero", layer, {540, 2598, 0});
    return o ? o->GetComponent<ActorUIHero>() : nullptr;
  }
  // Index 0 is the stage's fill bar and index 1 its picture. The stage must be 0 to 3, as it
  // indexes the panels directly.
  static engine::Sprite* Bar(ActorUIHero* p, int stage, size_t which) {
    return p->panels[static_cast<size_t>(stage)]->progressBarImages[which].Get();
  }
};

}  // namespace

// The first number is the level counted from the stage's start, the second the length of the
// stage. Stage 1 starts at 20, so level 25 reads 5 of 20; stage 3 runs from 60 to 1000, so level
// 70 reads 10 of 940. Progress is not clamped: level 45 at stage 0 gives 45 of 20, and level -1
// gives -1.
TEST(ConstHero, ValueBarPerStage) {
  DataSaveGame::inst = std::make_unique<DataSaveGame>();
  struct Case {
    int level, stage;
    float progress, span;
  } cases[] = {
      {0, 0, 0, 20},    {-1, 0, -1, 20},   {45, 0, 45, 20},  {25, 1, 5, 20},
      {40, 2, 0, 20},   {59, 2, 19, 20},   {70, 3, 10, 940}, {1000, 3, 940, 940},
      // A stage outside the table reads as the nearest one.
      {70, 4, 10, 940}, {70, 99, 10, 940}, {5, -2, 5, 20},
  };
  for (const Case& c : cases) {
    DataSaveGame::inst->curArtIndexHero = c.stage;
    int level = c.level;
    auto [x, y] = ConstHero::ValueBar(level);
    EXPECT_EQ(x, c.progress) << c.level << " at stage " << c.stage;
    EXPECT_EQ(y, c.span) << c.level << " at stage " << c.stage;
    // The level is handed over as a variable, and the call must leave it as it was.
    EXPECT_EQ(level, c.level);
  }
  DataSaveGame::inst.reset();
}

TEST(ConstHero, SavedStageOutsideTheTableIsClampedOnRead) {
  // The process id in the name keeps test processes that run side by side out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("tarvelle-hero-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  engine::SetStderrLevel(spdlog::level::off);
  struct Case {
    int saved, read;
  } cases[] = {{0, 0}, {3, 3}, {4, 3}, {99, 3}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    SaveGame out;
    out.curArtIndexHero = c.saved;
    // A second value in the same record shows that a stage out of range is corrected alone and the
    // rest of the save is still read.
    out.numCityLevel = 61;
    ASSERT_TRUE(HelperSaving::Save(out, "SaveGame"));
    // A fresh object for each case, so the values checked below come from the file and not from
    // the case before.
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    SaveGame record;
    record.EnableApp();
    EXPECT_EQ(DataSaveGame::inst->curArtIndexHero, c.read) << c.saved;
    EXPECT_EQ(DataSaveGame::inst->numCityLevel, 61);
  }
  DataSaveGame::inst.reset();
  engine::SetStderrLevel(spdlog::level::info);
  std::filesystem::remove_all(dir);
}

// The stages change at levels 20, 40 and 60. Level 45 at stage 0 has passed two of them and still
// rises only to 1; the next step waits for another opening.
TEST_F(HeroTest, PanelRaisesTheStageOneStepPerOpening) {
  struct Case {
    const char* name;
    int stage, level;
    int stageAfter;
  } cases[] = {
      {"stage 1 at level 40", 1, 40, 2},
      {"two thresholds passed: one stage per opening", 0, 45, 1},
      {"stage 3 is final", 3, 70, 3},
      {"below the next threshold", 0, 19, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSaveGame::inst->curArtIndexHero = c.stage;
    DataSaveGame::inst->numCityLevel = c.level;
    LoadIsland();
    Frame();
    ActorUIHero* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->panels.size(), 4u);
    for (int i = c.stage + 1; i < 4; ++i) {
      EXPECT_FALSE(Bar(panel, i, 0)->visible) << "stage " << i << " not reached yet";
      EXPECT_FALSE(Bar(panel, i, 1)->visible);
    }
    Frame();
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "UI_Bilding");
    // Long enough for the old bar to fill and the new picture to grow in, so the checks below see
    // the final state.
    Run(6.0);
    EXPECT_EQ(DataSaveGame::inst->curArtIndexHero, c.stageAfter);
    const engine::Vec3 marker = panel->monoGo->goList[1]->transform.localPosition;
    const engine::Vec3 want = ConstHero::heroArt()[static_cast<size_t>(c.stageAfter)].localPosHeroInUI;
    EXPECT_NEAR(marker.x, want.x, 0.5f);
    EXPECT_NEAR(marker.y, want.y, 0.5f);
    if (c.stageAfter != c.stage) {
      EXPECT_TRUE(Bar(panel, c.stageAfter, 1)->visible) << "the new stage's picture grew in";
      EXPECT_EQ(Bar(panel, c.stageAfter, 1)->gameObject->transform.localScale.x, 1.0f);
      EXPECT_FLOAT_EQ(Bar(panel, c.stage, 0)->fillAmount, 1.0f) << "the old stage's bar filled";
    }
    // After a rise the new stage's bar must still be empty, even where the level is further on: 45
    // at stage 1 gives 25 / 20, clamped to 1, yet 0 is expected. Without a rise the fraction
    // itself shows, such as 19 / 20 at stage 0.
    auto [x, y] = ConstHero::ValueBar(c.level, c.stageAfter);
    const float want_fill = std::clamp(x / y, 0.0f, 1.0f);
    EXPECT_NEAR(Bar(panel, c.stageAfter, 0)->fillAmount, c.stageAfter != c.stage ? 0.0f : want_fill, 1e-4f);

    // The close button takes the panel and its dimmer away and gives the island its input back.
    engine::GameObject* close = panel->monoGo->goList[0].Get();
    ASSERT_TRUE(close->GetComponent<MonoMouseOnTriggerEnterButton>()->interactable());
    engine::Vec3 at = close->Position();
    Tap(engine::Vec2{at.x, at.y});
    Run(1.0);
    EXPECT_EQ(Find("UI_Hero"), nullptr);
    EXPECT_EQ(Find("UI_Shadow"), nullptr);
    EXPECT_EQ(LiveInputLayer::curLayerPhysicsString, "LayerGame");
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}

TEST_F(HeroTest, PanelLabelsAndFirstFill) {
  DataSaveGame::inst->curArtIndexHero = 0;
  DataSaveGame::inst->numCityLevel = 0;
  LoadIsland();
  ActorUIHero* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  std::vector<std::string> labels;
  for (auto& t : panel->monoTxt->numParam) labels.push_back(t->text);
  // After the leading 1 come the levels at which the four stages end, the same limits that
  // ValueBar counts with.
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "20", "40", "60", "1000"}));
  EXPECT_FLOAT_EQ(Bar(panel, 0, 0)->fillAmount, 0.0f) << "-1 / 20 shows empty";
  // A new game's level watch moves the bar to 0 / 20: it stays empty, and no stage is gained.
  Run(4.0);
  EXPECT_FLOAT_EQ(Bar(panel, 0, 0)->fillAmount, 0.0f);
  EXPECT_EQ(DataSaveGame::inst->curArtIndexHero, 0);
}

TEST_F(HeroTest, TheHudsHeroBarOpensThePanelOnceTheFirstRunIsOver) {
  struct Case {
    int step;
    bool opens;
  } cases[] = {{24, false}, {25, true}};
  for (const Case& c : cases) {
    DataSaveGame::inst->tooltipStep = c.step;
    LoadIsland();
    Run(0.1);
    Tap("heroBar");
    Run(0.5);
    EXPECT_EQ(Find("UI_Hero") != nullptr, c.opens) << c.step;
    // The bar stays touchable in both cases, so before step 25 the tap is taken and simply opens
    // nothing.
    EXPECT_TRUE(ActorUI_Main::live->Go2(0)->GetComponent<MonoMouseOnTriggerEnterButton>()->interactable());
    engine::SceneManager::Get().UnloadNow("LayerGame");
  }
}
