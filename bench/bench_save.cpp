// Save passes as the game runs them at pause and resume, in microseconds per
// pass, and the deck's document alone without the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/save_records.h"
#include "engine/log.h"

namespace {

struct Records {
  SaveNewC newC;
  SaveTimings timings;
  SaveTime time;
  SaveGame game;
  SaveSlotMachine slot;
  SaveMachineGold gold;
  SaveSlotMachineAdd1 add1;
  SaveReserveGold reserve;
  std::vector<ISave*> all{&newC, &timings, &time, &game, &slot, &gold, &add1, &reserve};
};

class SaveFolder {
 public:
  SaveFolder() : dir_(std::filesystem::temp_directory_path() / ("tarvelle_bench_save_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    engine::SetStderrLevel(spdlog::level::warn);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
    DataSaveGame::inst->valueGold = 25000;
    TopUpDeck(DataSaveGame::inst->globalListSlots);  // a full deck, as after any read
    SaveTimings_static::cooldowns = {{IDcooldowns::attack, {Cooldown(900, true, true)}},
                                     {IDcooldowns::mashine, {Cooldown(120, true, false)}}};
  }
  ~SaveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

void BM_SaveWritePass(benchmark::State& state) {
  SaveFolder folder;
  Records r;
  for (auto _ : state)
    for (ISave* s : r.all) s->DisableApp();
}
BENCHMARK(BM_SaveWritePass)->Unit(benchmark::kMicrosecond);

void BM_SaveReadPass(benchmark::State& state) {
  SaveFolder folder;
  Records r;
  for (ISave* s : r.all) s->DisableApp();
  for (auto _ : state)
    for (ISave* s : r.all) s->EnableApp();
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
