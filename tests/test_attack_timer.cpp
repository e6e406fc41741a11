#include <gtest/gtest.h>

#include <memory>

#include "app/save_records.h"
#include "engine/scene.h"
#include "framework/behaviour.h"
#include "islands/save_records_world.h"
#include "raids/attack_timer.h"

namespace {

class LayerTestTimerAttack : public engine::Layer {
 public:
  void Setup() override { AddProcessor<ProcessorAI>(); }
};
TARVELLE_REGISTER_LAYER(LayerTestTimerAttack);

class AttackTimer : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  // Fresh values and a fresh actor.
  void Load() {
    engine::SceneManager::Get().UnloadAll();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataGame::inst = std::make_unique<DataGame>();
    auto& scene = engine::SceneManager::Get().LoadFromData(
        "AttackTimerScene",
        {{"layer", "LayerTestTimerAttack"},
         {"objects", {{{"name", "ActorTimerAttack"}, {"components", {{{"type", "ActorTimerAttack"}}}}}}}});
    layer_ = scene.layer.get();
  }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    DataSaveGame::inst.reset();
    DataGame::inst.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      layer_->TickProcessors(kDt);
      layer_->StepRoutines();
    }
  }
  static float& Timer() { return DataSaveGame::inst->timerAttack; }

  static constexpr float kDt = 0.5f;
  engine::Layer* layer_ = nullptr;
};

// The timer and bonus at the start, a bonus won after some frames, and the
// range the timer ends in after all frames (start-up and hand-over frames
// make the exact count of counted frames a little loose; without the restart
// after the bonus the timer would end near 66).
struct TimerCase {
  const char* name;
  float timer;
  int32_t bonusAtStart;
  int bonusFrame;  // -1: none later
  int32_t bonusLater;
  float low, high;
};

TEST_F(AttackTimer, CountsDownAndTakesBonuses) {
  constexpr int kFrames = 40;
  const TimerCase cases[] = {
      {"nothing to count: stays idle", 0, 0, -1, 0, 0, 0},
      {"counts down to 0 and not below", 5, 0, -1, 0, 0, 0},
      {"a bonus larger than the timer leaves it below 0", 2, 5, -1, 0, -3.5f, -3},
      {"a bonus during the count-down cuts in, then counting goes on", 100, 0, 10, 30, 100 - 30 - kFrames * kDt,
       100 - 30 - (kFrames - 10) * kDt},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    Timer() = c.timer;
    DataGame::inst->valueWinTimerAttack = c.bonusAtStart;
    for (int f = 0; f < kFrames; ++f) {
      if (f == c.bonusFrame) DataGame::inst->valueWinTimerAttack = c.bonusLater;
      Frames(1);
    }
    EXPECT_GE(Timer(), c.low);
    EXPECT_LE(Timer(), c.high);
    EXPECT_EQ(DataGame::inst->valueWinTimerAttack, 0);
  }
}

TEST_F(AttackTimer, IdleValuesNeverStartAState) {
  Frames(20);
  ComponentAI& ai = engine::World::Get().GetComp<ComponentAI>(ActorTimerAttack::Instance()->entity);
  EXPECT_FALSE(UtilsProcessor::IsAnyRunningBehaviour(ActorTimerAttack::Instance()->entity));
  EXPECT_EQ(ai.previousBehWork, EnumAI::None);
}

}  // namespace
