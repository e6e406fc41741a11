// One frame of the tween processor with 5000 live tweens and of the straight
// and curved movers with 1000 moving objects each, through the job system
// (workers and inline), beside the same work as a plain single-core loop (and
// the tweens in tweeny), so the cost of the job system and of the processors'
// bookkeeping shows. The tweens' goal divides the loop by the cores the frames'
// jobs really ran on (a busy machine often leaves a worker no time); the movers'
// compare their frame with the loop as it is.
#include <benchmark/benchmark.h>

#include <memory>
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
    const engine::Jobs::Usage before = engine::Jobs::Used();
    for (auto _ : state) layer.TickProcessors(kDelta);
    state.SetItemsProcessed(state.iterations() * kTweens);
    // The cores the frames' jobs really ran on: a busy machine often leaves
    // the workers no time, and then the job is the loop on fewer cores.
    const engine::Jobs::Usage after = engine::Jobs::Used();
    if (after.jobs > before.jobs)
      state.counters["cores"] =
          static_cast<double>(after.cores - before.cores) / static_cast<double>(after.jobs - before.jobs);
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
BENCH_GOAL_DIVIDED_BY("tweens: processor / (loop / cores used)", "BM_MotionTweenProcessor/inline:0/real_time",
                      "BM_MotionTweenPlainLoop", 1.5, "BM_MotionTweenProcessor/inline:0/real_time@cores");

// The objects the movers' benches move, bound to entities of `layer`.
std::vector<engine::Entity> MakeMovers(engine::Layer& layer, std::vector<std::shared_ptr<engine::GameObject>>& objects) {
  std::vector<engine::Entity> ents;
  for (int i = 0; i < kMovers; ++i) {
    auto o = std::make_shared<engine::GameObject>();
    objects.push_back(o);
    engine::Entity e = layer.CreateEntity();
    engine::World::Get().Add<engine::ComponentObj>(e).obj = o;
    ents.push_back(e);
  }
  return ents;
}

Float3x2 StraightPath(int i) {
  const float y = static_cast<float>(i);
  return {engine::Vec3{0, y, 0}, engine::Vec3{1e6f, y, 0}};
}

Float3x3 CurvedPath(int i) {
  const float y = static_cast<float>(i);
  return {engine::Vec3{0, y, 0}, engine::Vec3{5e5f, y + 300.0f, 0}, engine::Vec3{1e6f, y, 0}};
}

void BM_MotionStraightMover(benchmark::State& state) {
  engine::Jobs::SetInline(state.range(0) != 0);
  {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    engine::Layer layer;
    layer.AddProcessor<ProcessorMoveBezierLine>();
    const auto ents = MakeMovers(layer, objects);
    for (int i = 0; i < kMovers; ++i) U::SetMoveBezierLine(ents[i], StraightPath(i), 1e6f, false, Curve(i));
    layer.TickProcessors(kDelta);
    for (auto _ : state) layer.TickProcessors(kDelta);
    state.SetItemsProcessed(state.iterations() * kMovers);
  }
  engine::Jobs::SetInline(false);
}
BENCHMARK(BM_MotionStraightMover)->Arg(0)->Arg(1)->ArgName("inline")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame in one plain loop: each move's clock, its position and the
// object put there.
void BM_MotionStraightPlainLoop(benchmark::State& state) {
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  std::vector<ComponentMoveBezierLine> moves(kMovers);
  for (int i = 0; i < kMovers; ++i) {
    objects.push_back(std::make_shared<engine::GameObject>());
    auto& c = moves[i];
    c.posFromTo = StraightPath(i);
    c.typeTween = Curve(i);
    c.timeTo = 1e6f;
    c.SetNewMove();
  }
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      auto& c = moves[i];
      c.observedDistance += c.timeStep * kDelta;
      objects[i]->SetPosition(JobMoveBezierLine::Execute(c.SetStruct()));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_MotionStraightPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_MotionCurvedMover(benchmark::State& state) {
  engine::Jobs::SetInline(state.range(0) != 0);
  {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    engine::Layer layer;
    layer.AddProcessor<ProcessorMoveBezierKromlijn>();
    const auto ents = MakeMovers(layer, objects);
    for (int i = 0; i < kMovers; ++i) UtilsComponent::SetMoveBezierKromlijn(ents[i], CurvedPath(i), 1e6f, Curve(i));
    layer.TickProcessors(kDelta);
    for (auto _ : state) layer.TickProcessors(kDelta);
    state.SetItemsProcessed(state.iterations() * kMovers);
  }
  engine::Jobs::SetInline(false);
}
BENCHMARK(BM_MotionCurvedMover)->Arg(0)->Arg(1)->ArgName("inline")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MotionCurvedPlainLoop(benchmark::State& state) {
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  std::vector<MoveBezierKromlijn> moves(kMovers);
  for (int i = 0; i < kMovers; ++i) {
    objects.push_back(std::make_shared<engine::GameObject>());
    moves[i] = {{static_cast<uint32_t>(i + 1), 1}, CurvedPath(i), Curve(i), {1e6f, 0, 0, 0}};
  }
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) objects[i]->SetPosition(JobMoveBezierLineKromlijn::Execute(moves[i], kDelta));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_MotionCurvedPlainLoop)->Unit(benchmark::kMicrosecond);

// A mover's frame against the same frame in one loop: the mover's thread lands
// the positions while a worker works out the next batches.
BENCH_GOAL("straight mover / plain loop", "BM_MotionStraightMover/inline:0/real_time", "BM_MotionStraightPlainLoop", 1.5);
BENCH_GOAL("curved mover / plain loop", "BM_MotionCurvedMover/inline:0/real_time", "BM_MotionCurvedPlainLoop", 1.5);

}  // namespace
