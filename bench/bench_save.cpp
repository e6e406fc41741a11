// Save passes as the game runs them at pause and resume, in microseconds per
// pass, and the deck's document alone without the disk; the `state` dump of the
// saves and the characters' layer read over records far larger than play makes
// them (their cost should grow in step with their size).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/layer_app_data.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/scene.h"
#include "engine/log.h"
#include "islands/save_characters.h"
#include "shop/save_promo.h"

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

// The `state` dump's saves section over a promo record of n entries.
void BM_SaveSnapshotLargePromo(benchmark::State& state) {
  SaveLayer layer;
  auto& promos = DataSavePromo::inst->dictPromo;
  for (int64_t i = 0; i < state.range(0); ++i) promos["promo_" + std::to_string(i)] = PromoParams{60.0f, 0.0f, 1};
  for (auto _ : state) benchmark::DoNotOptimize(LayerAppData::inst->Snapshot());
  state.counters["entries"] = static_cast<double>(promos.size());
  promos.clear();
}
BENCHMARK(BM_SaveSnapshotLargePromo)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

// The characters' layer read over a file of n owned-pet keys.
void BM_CharactersLayerRead(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelle_bench_pets_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  engine::SetStderrLevel(spdlog::level::warn);
  ComponentSaveLayerCharacters many;
  for (int64_t i = 0; i < state.range(0); ++i)
    many.dictNamePetBuy.entries.emplace_back("pet_" + std::to_string(i), i % 2 == 0);
  SaveLayerCharacters::Write(many);
  for (auto _ : state) {
    ComponentSaveLayerCharacters live;
    benchmark::DoNotOptimize(SaveLayerCharacters::Read(live));
  }
  state.counters["keys"] = static_cast<double>(many.dictNamePetBuy.size());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CharactersLayerRead)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace
