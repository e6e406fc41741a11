// One frame of the tween processor with 5000 live tweens and of a straight
// mover with 1000 moving objects, through the job system (workers and inline),
// beside the same 5000 tweens as a plain loop and in tweeny, so the cost of
// the job system and of the processors' bookkeeping shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include <tweeny/tweeny.h>

#include "bench/goals.h"
#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/object.h"
#include "framework/moves.h"
#include "framework/tween.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;
constexpr int kTweens = static_cast<int>(ProcessorTween::kCapacity);
constexpr int kMovers = static_cast<int>(MoverBase::kCapacity);

// Long enough that nothing finishes during a run: every frame does full work.
TypeTween Curve(int i) { return static_cast<TypeTween>(i % 9); }

void BM_MotionTweenProcessor(benchmark::State& state) {
  engine::Jobs::SetInline(state.range(0) != 0);
  {
    engine::Layer layer;
    layer.AddProcessor<ProcessorTween>();
    for (int i = 0; i < kTweens; ++i) ease::StartTween(Curve(i), 1e6f + static_cast<float>(i));
    layer.TickProcessors(kDelta);  // join and pack once
    for (auto _ : state) layer.TickProcessors(kDelta);
    state.SetItemsProcessed(state.iterations() * kTweens);
  }
  engine::Jobs::SetInline(false);
}
BENCHMARK(BM_MotionTweenProcessor)->Arg(0)->Arg(1)->ArgName("inline")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MotionTweenPlainLoop(benchmark::State& state) {
  std::vector<Twin> twins(kTweens);
  for (int i = 0; i < kTweens; ++i) twins[i] = {{static_cast<uint32_t>(i + 1), 1}, Curve(i), {1e6f + i, 0, 0, 0}};
  for (auto _ : state) {
    AdvanceTweens(twins.data(), 0, twins.size(), kDelta);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_MotionTweenPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_MotionTweenTweeny(benchmark::State& state) {
  std::vector<tweeny::tween<float>> tweens;
  tweens.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) {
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
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_MotionTweenTweeny)->Unit(benchmark::kMicrosecond);

BENCH_GOAL("tweens: processor / tweeny", "BM_MotionTweenProcessor/inline:0/real_time", "BM_MotionTweenTweeny", 0.3);
BENCH_GOAL("tweens: processor / (loop / cores)", "BM_MotionTweenProcessor/inline:0/real_time", "BM_MotionTweenPlainLoop",
           1.5, [] { return static_cast<double>(engine::Jobs::Cores()); });

void BM_MotionStraightMover(benchmark::State& state) {
  engine::Jobs::SetInline(state.range(0) != 0);
  {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    engine::Layer layer;
    layer.AddProcessor<ProcessorMoveBezierLine>();
    for (int i = 0; i < kMovers; ++i) {
      auto o = std::make_shared<engine::GameObject>();
      objects.push_back(o);
      engine::Entity e = layer.CreateEntity();
      engine::World::Get().Add<engine::ComponentObj>(e).obj = o;
      const float y = static_cast<float>(i);
      U::SetMoveBezierLine(e, {engine::Vec3{0, y, 0}, engine::Vec3{1e6f, y, 0}}, 1e6f, false, Curve(i));
    }
    layer.TickProcessors(kDelta);
    for (auto _ : state) layer.TickProcessors(kDelta);
    state.SetItemsProcessed(state.iterations() * kMovers);
  }
  engine::Jobs::SetInline(false);
}
BENCHMARK(BM_MotionStraightMover)->Arg(0)->Arg(1)->ArgName("inline")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
