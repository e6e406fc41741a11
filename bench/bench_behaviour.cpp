#include <benchmark/benchmark.h>

#include "bench/goals.h"
#include "engine/log.h"
#include "framework/behaviour.h"
#include "framework/core_behaviour.h"
#include "framework/helper_routine.h"

namespace {

// 10,000 actors whose trigger waits on a predicate that stays false: the
// processor serves each one and the runner steps every wait, once per frame.
struct Crowd {
  engine::Layer layer;
  bool never = false;
  explicit Crowd(int n) {
    layer.AddProcessor<ProcessorAI>();
    for (int i = 0; i < n; ++i) {
      Entity e = layer.CreateEntity();
      auto& c = engine::World::Get().Add<ComponentAI>(e);
      c.arrBeh.push_back(MakeBehaviour(EnumAI::Starter, [](Entity, Entity, BehAction) -> Routine { co_return; }));
      c.arrBeh.push_back(MakeBehaviour(
          EnumAI::Work, [](Entity, Entity, BehAction) -> Routine { co_return; },
          [this](Entity ent, EnumAI name) -> Routine {
            co_await HelperRoutine::WaitTrue(&layer, [this] { return never; });
            UtilsProcessor::EnableBehaviour(ent, name);
          }));
    }
    for (int i = 0; i < 3; ++i) Frame();  // joined, starters done, triggers waiting
  }
  void Frame() {
    layer.TickProcessors(1.0f / 60.0f);
    layer.StepRoutines();
  }
};

void BM_BehaviourFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Crowd crowd(n);
  for (auto _ : state) crowd.Frame();
  state.counters["per_actor"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BehaviourFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCH_GOAL("behaviour: ns per waiting actor (10,000)", "BM_BehaviourFrame/10000@per_actor", "", 50e-9);

// The same crowd on the second machine: a physics state whose trigger waits on
// a predicate that stays false, and a UI state whose gate names a layer that is
// not current, so its trigger never starts.
struct CoreCrowd {
  engine::Layer layer;
  bool never = false;
  explicit CoreCrowd(int n) {
    using namespace Core;
    CurrentLayerApp::EnumLayerPhysics = EnumLayerPhysics::none;
    CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    layer.AddProcessor<Core::ProcessorAI>();
    for (int i = 0; i < n; ++i) {
      Entity e = layer.CreateEntity();
      auto& c = engine::World::Get().Add<Core::ComponentAI>(e);
      auto work = std::make_shared<Beh>();
      work->statBeh = BehStat(EnumNameBeh::Work, false);
      work->behRoutine = [](EntitySet) -> Routine { co_return; };
      work->killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
      work->trigger = [this, e](EnumNameBeh name) -> Routine {
        co_await HelperProcessorAI::CoreWaitTrue(&layer, [this] { return never; });
        HelperProcessorAI::EnableBehaviour(e, name, {});
      };
      HelperProcessorAI::AddBehaviour(c, work);
      auto tap = std::make_shared<BehUI>();
      tap->statBeh = BehStat(EnumNameBeh::UItap, false);
      tap->selfStartWorkUI = {EnumLayerUI::UI_Free, EnumLayerUI::UI_none};
      tap->behRoutineUI = [](EnumInputType, EnumInputTypeDetails) -> Routine { co_return; };
      tap->trigger = [](EnumNameBeh) -> Routine { co_return; };
      HelperProcessorAI::AddBehaviourUI(c, tap);
    }
    for (int i = 0; i < 3; ++i) Frame();  // joined, triggers waiting
  }
  void Frame() {
    layer.TickProcessors(1.0f / 60.0f);
    layer.StepRoutines();
  }
};

void BM_CoreBehaviourFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CoreCrowd crowd(n);
  for (auto _ : state) crowd.Frame();
  state.counters["per_actor"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoreBehaviourFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCH_GOAL("core behaviour: ns per waiting actor (10,000)", "BM_CoreBehaviourFrame/10000@per_actor", "", 50e-9);

}  // namespace
