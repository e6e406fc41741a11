#include <benchmark/benchmark.h>

#include <vector>

#include "engine/log.h"
#include "framework/random.h"
#include "slots/outcome_deck.h"

// A first start tops an empty deck up to 1020 outcomes while the saves load.
static void BM_OutcomeDeckFirstStart(benchmark::State& state) {
  engine::SetStderrLevel(spdlog::level::info);  // each block logs a debug line
  RandomGenerator g;
  g.state = 2463534242u;
  for (auto _ : state) {
    std::vector<SlotsSet> deck;
    TopUpDeck(deck, g);
    benchmark::DoNotOptimize(deck.data());
  }
  engine::SetStderrLevel(spdlog::level::trace);
}
BENCHMARK(BM_OutcomeDeckFirstStart)->Unit(benchmark::kMicrosecond);
