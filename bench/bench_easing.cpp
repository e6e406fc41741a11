// One frame of the tween processor's arithmetic for a full load of 5000 tweens:
// a plain loop, the worker job in batches of 32 (schedule + complete), and the
// same tweens in tweeny. Times are per frame, in microseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include <tweeny/tweeny.h>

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

void BM_TweensTweeny(benchmark::State& state) {
  std::vector<tweeny::tween<float>> tweens;
  tweens.reserve(kTweens);
  for (size_t i = 0; i < kTweens; ++i) {
    // Milliseconds, as tweeny counts them; a mix of its curves like the mix above.
    auto t = tweeny::from(0.0f).to(1.0f).during(1000000000u + static_cast<unsigned>(i));
    switch (i % 4) {
      case 0: t.via(tweeny::easing::linear); break;
      case 1: t.via(tweeny::easing::cubicOut); break;
      case 2: t.via(tweeny::easing::sinusoidalInOut); break;
      default: t.via(tweeny::easing::bounceOut); break;
    }
    tweens.push_back(t);
  }
  float sink = 0;
  for (auto _ : state) {
    for (auto& t : tweens) sink += t.step(16);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTweens));
}
BENCHMARK(BM_TweensTweeny)->Unit(benchmark::kMicrosecond);

}  // namespace
