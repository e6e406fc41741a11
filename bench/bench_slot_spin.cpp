/*
 * Times whole spins of the slot machine by stepping the engine at a fixed 1/60 s until the screen
 * is idle again. The constructor puts fresh save records in the global instances, fills the deck
 * and loads the scenes. A spin then tops up what it uses, fires the lever's mouse trigger and
 * counts frames until the idle test passes. The setup runs before the timed loop, so loading is
 * not part of the figures.
 */
#include <benchmark/benchmark.h>

#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "raids/save_shield.h"
#include "slots/slot_records.h"
#include "slots/slots_machine.h"

namespace {

// The real slot screen over a root layer, as the game runs it, without drawing.
struct SlotScreen {
  ActorSlotsMachine* machine = nullptr;
  SlotScreen() {
    engine::SetStderrLevel(spdlog::level::off);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->tooltipStep = 100;
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveSlotMachine::inst->Setup();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveShield::inst = std::make_unique<DataSaveShield>();
    RandomGenerator rng;
    // A fixed seed makes the opening deck repeatable from run to run.
    rng.state = 77;
    TopUpDeck(DataSaveGame::inst->globalListSlots, rng);
    auto& sm = engine::SceneManager::Get();
    sm.LoadFromData("LayerApp", {{"layer", "LayerApp"}});
    sm.LoadNow("LayerSlotsMachine");
    machine = ActorSlotsMachine::inst.Get();
    for (int i = 0; i < 10; ++i) Frame();
  }
  ~SlotScreen() {
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
  }
  static void Frame() { engine::Engine::Get().Frame(1.0f / 60.0f); }
  // Standing reels are not enough: gold still waiting in valueTempGold, or cAI away from behaviour
  // 0, keeps the spin going.
  bool Done() const {
    return !machine->SpinOpen() && !machine->ReelsMoving() && DataSaveSlotMachine::inst->valueTempGold == 0 &&
           machine->cAI->indexActiveBeh == 0;
  }
  // Lever to booked gold; the number of frames it took.
  int Spin() {
    DataSaveSlotMachine::inst->RotationCount(50);
    if (DataSaveGame::inst->globalListSlots.size() < 100) TopUpDeck(DataSaveGame::inst->globalListSlots);
    machine->monoGo->goList[1]->GetComponent<MonoMouseOnTriggerEnter>()->action(machine->entity);
    int frames = 0;
    // The screen may still look idle right after the lever, so at least 30 frames (half a second
    // of game time) run before Done decides.
    do {
      Frame();
      ++frames;
    } while (frames < 30 || !Done());
    return frames;
  }
};

// One whole spin per iteration, frame by frame: the counter gives the cost of one frame.
void BM_SlotSpinFrameByFrame(benchmark::State& state) {
  engine::Jobs::SetInline(state.range(0) != 0);
  SlotScreen screen;
  int64_t frames = 0;
  for (auto _ : state) frames += screen.Spin();
  state.counters["frames_per_spin"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
  // Rate plus invert gives seconds per frame: 300 frames in 0.6 s show as 0.002.
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The inline setting is global, so it is put back for the benchmarks that follow.
  engine::Jobs::SetInline(false);
}
BENCHMARK(BM_SlotSpinFrameByFrame)->Arg(0)->Arg(1)->ArgName("inlineJobs")->Unit(benchmark::kMillisecond);

}  // namespace
