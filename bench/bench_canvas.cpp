#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/colors.h"

// One busy screen: 200 filled rects, 50 circles and 50 labels already in the text cache.
static void BM_CanvasFrame(benchmark::State& state) {
  engine::Canvas canvas;
  std::vector<std::string> labels;
  for (int i = 0; i < 50; ++i) labels.push_back("Gold " + std::to_string(i * 1370));
  const engine::Color palette[] = {engine::colors::Sea, engine::colors::Sand, engine::colors::Grass,
                                   engine::colors::Wood, engine::WithAlpha(engine::colors::Gold, 0.7f)};
  for (auto _ : state) {
    canvas.Clear(engine::colors::Sky);
    for (int i = 0; i < 200; ++i) {
      const float x = static_cast<float>((i * 97) % 1000), y = static_cast<float>((i * 211) % 1800);
      canvas.FillRect({x, y, 80, 60}, palette[i % 5]);
    }
    for (int i = 0; i < 50; ++i)
      canvas.FillCircle({static_cast<float>((i * 131) % 1080), static_cast<float>((i * 389) % 1920)}, 40,
                        palette[(i + 2) % 5]);
    for (int i = 0; i < 50; ++i)
      canvas.Text(labels[static_cast<std::size_t>(i)], {static_cast<float>(100 + (i % 5) * 200), 100.0f + static_cast<float>(i) * 36},
                  40, engine::colors::Text);
    benchmark::DoNotOptimize(canvas.Surface());
  }
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMicrosecond);
