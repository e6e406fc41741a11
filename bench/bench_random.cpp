/*
 * Times one ranged random draw per iteration, with DoNotOptimize keeping the unused result
 * computed.
 */
#include <benchmark/benchmark.h>

#include "framework/random.h"

static void BM_RandomRange(benchmark::State& state) {
  RandomGenerator g;
  g.state = 12345;
  for (auto _ : state) benchmark::DoNotOptimize(g.Range(0, 1000));
}
BENCHMARK(BM_RandomRange);
