#include <benchmark/benchmark.h>

#include <memory>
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

namespace {

// A machine screen's worth of pictures: the background, the machine and 58 symbols at three sizes,
// some faded or turned.
void DrawPictureFrame(engine::Canvas& canvas) {
  static const char* const kNames[] = {"slotGold", "slotGoldBig", "slotSword", "slotRook", "slotGreen", "slotEnergy"};
  canvas.Clear(engine::colors::Sky);
  canvas.Image("backgroundSlots", {0, 0, 1080, 1920}, 1);
  canvas.Image("slotMachineFrame", {60, 620, 960, 760}, 1);
  for (int i = 0; i < 58; ++i) {
    const float size = 96.0f + static_cast<float>(i % 3) * 40.0f;
    canvas.PushTransform({static_cast<float>(80 + (i % 8) * 130), static_cast<float>(150 + (i / 8) * 230)},
                         i % 10 == 9 ? 15.0f : 0.0f);
    canvas.Image(kNames[i % 6], {-size / 2, -size / 2, size, size}, i % 7 == 6 ? 0.5f : 1.0f);
    canvas.PopTransform();
  }
  benchmark::DoNotOptimize(canvas.Surface());
}

}  // namespace

// Every picture already rendered at its size: the cost of a normal frame.
static void BM_CanvasPicturesCached(benchmark::State& state) {
  engine::Canvas canvas;
  DrawPictureFrame(canvas);
  for (auto _ : state) DrawPictureFrame(canvas);
}
BENCHMARK(BM_CanvasPicturesCached)->Unit(benchmark::kMicrosecond);

// The first frame after a scene loads: every file read and rendered once.
static void BM_CanvasPicturesFirstRender(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto canvas = std::make_unique<engine::Canvas>();
    state.ResumeTiming();
    DrawPictureFrame(*canvas);
    state.PauseTiming();
    canvas.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CanvasPicturesFirstRender)->Unit(benchmark::kMillisecond);
