/*
 * Starts the game headless in fresh folders and compares the raw bytes of the progress file each
 * run leaves: seed 1 twice must match, seed 2 must differ.
 */
#include <gtest/gtest.h>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"

namespace {
std::string Bytes(const std::filesystem::path& p) {
  // Binary mode keeps line-end bytes untranslated, so the comparison sees the file exactly as
  // written.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

// The deck follows from the seed alone: two first starts write the same progress file.
TEST(DeckAtStart, FixedSeedGivesTheSameFullDeckEveryRun) {
  std::string first;
  for (const char* run : {"a", "b"}) {
    auto dir = FreshDir(std::string("deck-seed-") + run) / "data";
    auto r = RunHeadlessScript("frames 60\nquit\n", dir, "--seed 1");
    ASSERT_EQ(r.status, 0);
    HelperSaving::SetDataDir(dir);
    SaveGame saved;
    ASSERT_TRUE(HelperSaving::Load(saved, "SaveGame"));
    EXPECT_EQ(saved.globalListSlots.size(), 1020u);
    std::string bytes = Bytes(dir / "SaveGame.dat");
    // Run "a" fills first, so the comparison takes place in run "b"; seed 2 is later held against
    // the same bytes.
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_EQ(bytes, first);
    }
  }
  auto other = FreshDir("deck-seed-other") / "data";
  ASSERT_EQ(RunHeadlessScript("frames 60\nquit\n", other, "--seed 2").status, 0);
  EXPECT_NE(Bytes(other / "SaveGame.dat"), first) << "another seed, another deck";
}
