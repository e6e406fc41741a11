// Records far larger than play makes them: they still read whole and in order,
// and `state` still prints them. (How long they take is measured in bench/.)
#include <gtest/gtest.h>

#include <bson/bson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/save/helper_saving.h"
#include "headless_run.h"
#include "log_capture.h"
#include "islands/save_characters.h"
#include "shop/save_promo.h"

namespace fs = std::filesystem;

namespace {

std::string Numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

// A characters file: the chosen pet, and the owned-pet entries that addPets writes.
template <class AddPets>
void WriteCharacters(const fs::path& dir, const char* chosen, AddPets addPets) {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&doc, "namePetSelectedPlayer", chosen);
  bson_t pets;
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "dictNamePetBuy", &pets);
  addPets(&pets);
  bson_append_document_end(&doc, &pets);
  std::ofstream(dir / "ComponentSaveLayerCharacters.dat", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bson_get_data(&doc)), static_cast<std::streamsize>(doc.len));
  bson_destroy(&doc);
}

}  // namespace

// The characters' owned pets read key by key over the member's entries: known
// keys keep their place, a repeated key replaces its value where it stands, new
// keys follow in file order.
TEST(LargeRecords, CharactersLayerWith80000KeysReadsWholeAndInOrder) {
  const fs::path dir = FreshDir("large-characters");
  HelperSaving::SetDataDir(dir);
  constexpr int kKeys = 80000;

  WriteCharacters(dir, "pet_040000", [](bson_t* pets) {
    for (int i = 0; i < kKeys; ++i) {
      BSON_APPEND_BOOL(pets, Numbered("pet_", i).c_str(), i % 3 == 0);
      if (i == kKeys / 2) BSON_APPEND_BOOL(pets, "id_name_wolf", true);  // a key the member has, mid-file
    }
    BSON_APPEND_BOOL(pets, "pet_000001", true);  // repeated: the later value wins, in the first one's place
  });

  ComponentSaveLayerCharacters live;
  ASSERT_TRUE(SaveLayerCharacters::Read(live));
  EXPECT_EQ(live.namePetSelectedPlayer, "pet_040000");
  const auto& e = live.dictNamePetBuy.entries;
  ASSERT_EQ(e.size(), 3u + kKeys);
  EXPECT_EQ(e[0], (std::pair<std::string, bool>{"id_name_dog", true}));
  EXPECT_EQ(e[1], (std::pair<std::string, bool>{"id_name_cat", false}));
  EXPECT_EQ(e[2], (std::pair<std::string, bool>{"id_name_wolf", true}));
  int wrong = 0;
  for (int i = 0; i < kKeys; ++i) {
    const auto& [key, owned] = e[3 + static_cast<size_t>(i)];
    if (key != Numbered("pet_", i) || owned != (i % 3 == 0 || i == 1)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(live.dictNamePetBuy.IndexOf("pet_040000"), 3 + 40000);  // the island pet's look

  // And it writes back as it read.
  ASSERT_TRUE(SaveLayerCharacters::Write(live));
  ComponentSaveLayerCharacters again;
  ASSERT_TRUE(SaveLayerCharacters::Read(again));
  EXPECT_EQ(again.dictNamePetBuy, live.dictNamePetBuy);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The reproducer: a promo record of many entries, `state` in a headless run. The
// run is held to a few times the same run without `state`: the record's entries
// once went into an ordered object one insert at a time, each a walk over the keys
// before it, and the run took 200 times as long.
TEST(LargeRecords, StatePrintsALargePromoRecordInTimeLinearInIt) {
  const fs::path dir = FreshDir("large-promo");
  HelperSaving::SetDataDir(dir);
  constexpr int kEntries = 40000;
  SavePromo big;
  for (int i = 0; i < kEntries; ++i)
    big.dictPromo.emplace(Numbered("p", i), PromoParams{static_cast<float>(i), 0.5f, i % 7});
  ASSERT_TRUE(HelperSaving::Save(big, "SavePromo"));
  const std::vector<uint8_t> file = [&] {
    std::ifstream in(dir / "SavePromo.dat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();

  // Each run starts from the same file; the faster of two runs counts.
  auto run = [&](const std::string& script, HeadlessResult* result) {
    double best = 1e300;
    for (int round = 0; round < 2; ++round) {
      std::ofstream(dir / "SavePromo.dat", std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      const auto start = std::chrono::steady_clock::now();
      *result = RunHeadlessScript(script, dir, "--seed 1 --offline");
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  HeadlessResult plain, r;
  const double without = run("wait 2\nquit\n", &plain);
  const double with = run("wait 2\nstate\nquit\n", &r);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(r.status, 0);
  // Linear, `state` costs about what the start's read of the record does (2.4 times the
  // run in all); quadratic, 17 times the run.
  EXPECT_LT(with, 6 * without) << "with state " << with << ", without " << without;

  const auto states = States(r.out);
  ASSERT_EQ(states.size(), 1u);
  for (const auto* section : {&states[0]["saves"]["SavePromo"]["dictPromo"], &states[0]["offers"]["promoTimers"]}) {
    const auto& promos = *section;
    ASSERT_TRUE(promos.is_object());
    ASSERT_EQ(promos.size(), static_cast<size_t>(kEntries));
    int i = 0, wrong = 0;
    for (const auto& [key, entry] : promos.items()) {
      // None is a built-in promo, so each is printed as read.
      if (key != Numbered("p", i) || entry["productTimeWait"] != static_cast<double>(i) ||
          entry["productTimeActive"] != 0.5 || entry["indexArt"] != i % 7)
        ++wrong;
      ++i;
    }
    EXPECT_EQ(wrong, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A damaged file whose owned pets are all numbers: one log line for all of them
// and then their number, not a line per key (read key by key, each line once made
// the start quadratic in the keys); the owned pets stay as they were.
TEST(LargeRecords, CharactersLayerOfWrongTypedEntriesLogsOnceForAll) {
  engine::SetStderrLevel(spdlog::level::off);
  const fs::path dir = FreshDir("large-characters-damaged");
  HelperSaving::SetDataDir(dir);
  constexpr int kKeys = 50000;
  WriteCharacters(dir, "id_name_cat", [](bson_t* pets) {
    for (int i = 0; i < kKeys; ++i) BSON_APPEND_INT32(pets, Numbered("pet_", i).c_str(), i);
  });

  LogCapture log("characters-damaged");
  ComponentSaveLayerCharacters live;
  ASSERT_TRUE(SaveLayerCharacters::Read(live));
  const std::string text = log.Text();
  engine::SetStderrLevel(spdlog::level::info);
  EXPECT_EQ(live.namePetSelectedPlayer, "id_name_cat");
  EXPECT_EQ(live.dictNamePetBuy, ComponentSaveLayerCharacters{}.dictNamePetBuy);
  EXPECT_EQ(LogCapture::Lines(text, "save ComponentSaveLayerCharacters"), 2) << text.substr(0, 2000);
  EXPECT_EQ(LogCapture::Lines(text, "[warning] save ComponentSaveLayerCharacters: dictNamePetBuy.pet_000000 holds int32, expected bool"), 1) << text.substr(0, 2000);
  EXPECT_EQ(LogCapture::Lines(text, "[" + std::to_string(kKeys - 1) + " more like this in "), 1) << text.substr(0, 2000);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
