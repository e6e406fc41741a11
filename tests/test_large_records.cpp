// Records far larger than play makes them: they still read whole and in order,
// and `state` still prints them. (How long they take is measured in bench/.)
#include <gtest/gtest.h>

#include <bson/bson.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/save/helper_saving.h"
#include "headless_run.h"
#include "islands/save_characters.h"
#include "shop/save_promo.h"

namespace fs = std::filesystem;

namespace {

std::string Numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

void WriteDocument(const fs::path& file, const bson_t* doc) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bson_get_data(doc)), static_cast<std::streamsize>(doc->len));
}

}  // namespace

// The characters' owned pets read key by key over the member's entries: known
// keys keep their place, a repeated key replaces its value where it stands, new
// keys follow in file order.
TEST(LargeRecords, CharactersLayerWith80000KeysReadsWholeAndInOrder) {
  const fs::path dir = FreshDir("large-characters");
  HelperSaving::SetDataDir(dir);
  constexpr int kKeys = 80000;

  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&doc, "namePetSelectedPlayer", "pet_040000");
  bson_t pets;
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "dictNamePetBuy", &pets);
  for (int i = 0; i < kKeys; ++i) {
    BSON_APPEND_BOOL(&pets, Numbered("pet_", i).c_str(), i % 3 == 0);
    if (i == kKeys / 2) BSON_APPEND_BOOL(&pets, "id_name_wolf", true);  // a key the member has, mid-file
  }
  BSON_APPEND_BOOL(&pets, "pet_000001", true);  // repeated: the later value wins, in the first one's place
  bson_append_document_end(&doc, &pets);
  WriteDocument(dir / "ComponentSaveLayerCharacters.dat", &doc);
  bson_destroy(&doc);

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

// The reproducer: 200,000 promo entries in the file, `state` in a headless run.
TEST(LargeRecords, StatePrintsAPromoRecordOf200000Entries) {
  const fs::path dir = FreshDir("large-promo");
  HelperSaving::SetDataDir(dir);
  constexpr int kEntries = 200000;  // short ids: 16 MB is as large as a save file may be
  SavePromo big;
  for (int i = 0; i < kEntries; ++i)
    big.dictPromo.emplace(Numbered("p", i), PromoParams{static_cast<float>(i), 0.5f, i % 7});
  ASSERT_TRUE(HelperSaving::Save(big, "SavePromo"));

  const HeadlessResult r = RunHeadlessScript("wait 2\nstate\nquit\n", dir, "--seed 1 --offline");
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  const auto state = nlohmann::json::parse(last);
  const auto& promos = state["saves"]["SavePromo"]["dictPromo"];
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
  std::error_code ec;
  fs::remove_all(dir, ec);
}
