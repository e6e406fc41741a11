// Save passes as the game runs them at pause and resume, in microseconds per
// pass: every record written, and a pause after one spin that writes only the
// records whose bytes changed, both beside one durable write of one small file
// (the least a pause that saves anything can cost); the deck's document alone without the disk; the `state` dump of the
// saves and the characters' layer read over records far larger than play makes
// them (their cost should grow in step with their size).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/cooldowns.h"
#include "app/layer_app_data.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "bench/goals.h"
#include "engine/engine.h"
#include "engine/file_commit.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "islands/save_characters.h"
#include "shop/save_promo.h"
#include "slots/outcome_deck.h"
#include "slots/slot_records.h"
#include "tests/watch_writes.h"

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

  // How many record files a pass wrote, in place or by a fresh file renamed over the old.
  template <class F>
  int FilesWritten(F pass) const {
    WatchWrites watch(dir_);
    pass();
    return static_cast<int>(watch.Written().size());
  }

 private:
  std::filesystem::path dir_;
};

// One small file written as the game writes a record: a temporary file, its
// sync, the rename over the old file and the folder's sync. The bytes change
// every time, as a record's would.
class DurableWrite {
 public:
  DurableWrite()
      : dir_(std::filesystem::temp_directory_path() / ("tarvelle_bench_durable_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "one.dat";
    tmp_ = dir_ / "one.dat.tmp";
  }
  ~DurableWrite() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool Write() {
    ++n_;
    std::string bytes(200, 'x');
    bytes.replace(0, 20, std::to_string(n_));
    const int fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp_.c_str(), path_.c_str()) == 0;
    const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    ok = ::fsync(dfd) == 0 && ok;
    ::close(dfd);
    return ok;
  }

 private:
  std::filesystem::path dir_, path_, tmp_;
  uint64_t n_ = 0;
};

// What one spin of the main machine leaves for the next pause: a spin spent,
// the deck's head played, its win booked and the refill under way.
void OneSpin() {
  DataSaveSlotMachine& machine = *DataSaveSlotMachine::inst;
  std::vector<SlotsSet>& deck = DataSaveGame::inst->globalListSlots;
  if (deck.size() < 100) TopUpDeck(deck);
  machine.RotationCount(machine.RotationCount() > 1 ? machine.RotationCount() - 1 : 50);
  machine.valueTempGold = 40;
  BookPendingGold();
  deck.erase(deck.begin());
  if (SaveTimingsQueues::Count(IDcooldowns::mashine) == 0)
    SaveTimingsQueues::Enqueue(IDcooldowns::mashine, Cooldown(120, true, false));
  SaveTimings_static::cooldowns[IDcooldowns::mashine].front().timer -= 2.5f;
}

// Every record written, as a pause did before unchanged files were left out.
void BM_SaveWritePass(benchmark::State& state) {
  SaveLayer layer;
  for (auto _ : state) {
    OneSpin();
    HelperSaving::WriteEveryFile everyFile;
    LayerAppData::inst->DisableApp();
  }
  state.counters["records"] = static_cast<double>(LayerAppData::inst->listSave.size());
  state.counters["written"] = layer.FilesWritten([] {
    OneSpin();
    HelperSaving::WriteEveryFile everyFile;
    LayerAppData::inst->DisableApp();
  });
  state.counters["deck"] = static_cast<double>(DataSaveGame::inst->globalListSlots.size());
}
BENCHMARK(BM_SaveWritePass)->Unit(benchmark::kMicrosecond);

void BM_SaveOneDurableWrite(benchmark::State& state) {
  DurableWrite one;
  for (auto _ : state)
    if (!one.Write()) state.SkipWithError("durable write failed");
}
BENCHMARK(BM_SaveOneDurableWrite)->Unit(benchmark::kMicrosecond);

// A pause after one spin, where only the records that spin changed reach the
// disk, beside a pass that writes every record after the same spin and beside
// one durable write of one small file. The three take turns within each
// iteration, in turn first, so a burst on a disk shared with other work falls
// on all alike; the counters are microseconds per pass.
void BM_SavePauseAfterOneSpin(benchmark::State& state) {
  SaveLayer layer;
  DurableWrite one;
  using Clock = std::chrono::steady_clock;
  Clock::duration changedOnly{}, everyFile{}, oneWrite{}, lateChanged{};
  auto pause = [&lateChanged](Clock::duration& into, bool all) {
    OneSpin();
    std::optional<HelperSaving::WriteEveryFile> every;
    if (all) every.emplace();
    const auto t0 = Clock::now();
    LayerAppData::inst->DisableApp();
    const auto t1 = Clock::now();
    into += t1 - t0;
    // A pause returns once its commit is durable; flushing the files it wrote
    // and removing its marker follow on a thread of their own. Waited for here
    // (and timed apart), so it does not slow the next turn.
    engine::files::FinishLateWork();
    if (!all) lateChanged += Clock::now() - t1;
  };
  auto write = [&one, &state](Clock::duration& into) {
    const auto t0 = Clock::now();
    if (!one.Write()) state.SkipWithError("durable write failed");
    into += Clock::now() - t0;
  };
  int turn = 0;
  for (auto _ : state) {
    turn = (turn + 1) % 3;
    if (turn == 0) {
      pause(everyFile, true);
      pause(changedOnly, false);
      write(oneWrite);
    } else if (turn == 1) {
      pause(changedOnly, false);
      write(oneWrite);
      pause(everyFile, true);
    } else {
      write(oneWrite);
      pause(everyFile, true);
      pause(changedOnly, false);
    }
  }
  const double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["changed_only_us"] = std::chrono::duration<double, std::micro>(changedOnly).count() / n;
  state.counters["full_pass_us"] = std::chrono::duration<double, std::micro>(everyFile).count() / n;
  state.counters["one_write_us"] = std::chrono::duration<double, std::micro>(oneWrite).count() / n;
  state.counters["late_us"] = std::chrono::duration<double, std::micro>(lateChanged).count() / n;
  state.counters["records"] = static_cast<double>(LayerAppData::inst->listSave.size());
  state.counters["written"] = layer.FilesWritten([] {
    OneSpin();
    LayerAppData::inst->DisableApp();
  });
}
BENCHMARK(BM_SavePauseAfterOneSpin)->Unit(benchmark::kMicrosecond);
BENCH_GOAL("saves: pause after one spin / one write", "BM_SavePauseAfterOneSpin@changed_only_us",
           "BM_SavePauseAfterOneSpin@one_write_us", 3.0);
BENCH_GOAL("saves: full pass / one write", "BM_SavePauseAfterOneSpin@full_pass_us",
           "BM_SavePauseAfterOneSpin@one_write_us", 4.0);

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

// The whole `state` dump over the same record: the saves and the offers sections both print it.
void BM_StateLargePromo(benchmark::State& state) {
  SaveLayer layer;
  auto& promos = DataSavePromo::inst->dictPromo;
  for (int64_t i = 0; i < state.range(0); ++i) promos["promo_" + std::to_string(i)] = PromoParams{60.0f, 0.0f, 1};
  for (auto _ : state) benchmark::DoNotOptimize(engine::StateDump::Build().dump());
  state.counters["entries"] = static_cast<double>(promos.size());
  promos.clear();
}
BENCHMARK(BM_StateLargePromo)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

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

// The same read of a damaged file whose n owned pets are numbers, each skipped and logged alike.
void BM_CharactersLayerReadDamaged(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelle_bench_pets_bad_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  engine::SetStderrLevel(spdlog::level::off);
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&doc, "namePetSelectedPlayer", "id_name_dog");
  bson_t pets;
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "dictNamePetBuy", &pets);
  for (int64_t i = 0; i < state.range(0); ++i)
    BSON_APPEND_INT32(&pets, ("pet_" + std::to_string(i)).c_str(), static_cast<int32_t>(i));
  bson_append_document_end(&doc, &pets);
  std::ofstream(dir / "ComponentSaveLayerCharacters.dat", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bson_get_data(&doc)), static_cast<std::streamsize>(doc.len));
  bson_destroy(&doc);
  for (auto _ : state) {
    ComponentSaveLayerCharacters live;
    benchmark::DoNotOptimize(SaveLayerCharacters::Read(live));
  }
  state.counters["keys"] = static_cast<double>(state.range(0));
  engine::SetStderrLevel(spdlog::level::warn);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CharactersLayerReadDamaged)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace
