// Save passes as the game runs them at pause and resume, in microseconds per
// pass, and the deck's document alone without the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/layer_app_data.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/scene.h"
#include "engine/log.h"

namespace {

// The game's own save layer: all sixteen records, registered in their order.
class SaveLayer {
 public:
  SaveLayer() : dir_(std::filesystem::temp_directory_path() / ("tarvelle_bench_save_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    engine::SetStderrLevel(spdlog::level::warn);
    engine::SceneManager::Get().LoadNow("LayerAppData");  // registers and reads every record
    DataSaveGame::inst->valueGold = 25000;
    SaveTimings_static::cooldowns = {{IDcooldowns::attack, {Cooldown(900, true, true)}},
                                     {IDcooldowns::mashine, {Cooldown(120, true, false)}}};
    LayerAppData::inst->DisableApp();
  }
  ~SaveLayer() {
    engine::SceneManager::Get().UnloadAll();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

void BM_SaveWritePass(benchmark::State& state) {
  SaveLayer layer;
  for (auto _ : state) LayerAppData::inst->DisableApp();
  state.counters["records"] = static_cast<double>(LayerAppData::inst->listSave.size());
  state.counters["deck"] = static_cast<double>(DataSaveGame::inst->globalListSlots.size());
}
BENCHMARK(BM_SaveWritePass)->Unit(benchmark::kMicrosecond);

void BM_SaveReadPass(benchmark::State& state) {
  SaveLayer layer;
  for (auto _ : state) LayerAppData::inst->EnableApp();
  state.counters["records"] = static_cast<double>(LayerAppData::inst->listSave.size());
}
BENCHMARK(BM_SaveReadPass)->Unit(benchmark::kMicrosecond);

void BM_SaveDeckDocument(benchmark::State& state) {
  SaveGame record;
  TopUpDeck(record.globalListSlots);
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = save::Encode(record);
    SaveGame back;
    save::ReadContext ctx("SaveGame");
    std::string why;
    benchmark::DoNotOptimize(save::Decode(bytes, back, ctx, why));
    state.counters["bytes"] = static_cast<double>(bytes.size());
  }
}
BENCHMARK(BM_SaveDeckDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
