// One frame of the bare tween step for a full load of 5000 tweens: a plain loop
// and the worker job in batches of 32 (schedule + complete), per frame in
// microseconds. bench_motion.cpp sets the processor beside tweeny.
#include <benchmark/benchmark.h>

#include <vector>


#include "engine/jobs.h"
#include "framework/easing.h"

namespace {

constexpr size_t kTweens = 5000;
constexpr float kDelta = 1.0f / 60.0f;

std::vector<Twin> MakeTweens() {
  std::vector<Twin> twins(kTweens);
  for (size_t i = 0; i < twins.size(); ++i) {
    twins[i].entity = {static_cast<uint32_t>(i + 1), 1};
    twins[i].typeTween = static_cast<TypeTween>(i % 9);  // the curves the game starts tweens on
    // Long enough that none finishes during a run, so every frame does full work.
    twins[i].param = {1e6f + static_cast<float>(i), 0, 0, 0};
  }
  return twins;
}

void BM_TweensLoop(benchmark::State& state) {
  auto twins = MakeTweens();
  for (auto _ : state) {
    AdvanceTweens(twins.data(), 0, twins.size(), kDelta);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTweens));
}
BENCHMARK(BM_TweensLoop)->Unit(benchmark::kMicrosecond);

void BM_TweensJob(benchmark::State& state) {
  engine::Jobs::SetInline(false);
  auto twins = MakeTweens();
  for (auto _ : state) {
    JobTweenUpdate{twins.data(), kDelta}.Schedule(twins.size(), JobTweenUpdate::kBatch).Complete();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTweens));
}
BENCHMARK(BM_TweensJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The cost of scheduling alone: one tiny job per frame.
void BM_JobScheduleEmpty(benchmark::State& state) {
  engine::Jobs::SetInline(false);
  for (auto _ : state) {
    engine::ScheduleParallelFor(1, 32, [](size_t, size_t) {}).Complete();
  }
}
BENCHMARK(BM_JobScheduleEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();



}  // namespace
