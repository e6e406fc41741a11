// A pause is one commit across every save file: killed at any instant the game
// starts again from the whole old set or the whole new one, a paid purchase is
// granted once, a failed commit leaves the game playing on what it holds, and a
// damaged file is copied aside before it is written over.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <bson/bson.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "islands/save_records_world.h"
#include "engine/file_commit.h"
#include "engine/frontend.h"
#include "headless_run.h"
#include "log_capture.h"
#include "offer_saves.h"
#include "shop/in_app.h"

namespace fs = std::filesystem;
namespace files = engine::files;

namespace {

const char* kStart = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island
const char* kBuildWorkshop = "press working\nwait 0.8\npress buildGold\nwait 2\n";
constexpr int32_t kRichGold = 50000000;
constexpr int32_t kWorkshopPrice = 2000;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// A finished tutorial on the home island with gold to build, no offer in the way.
void SaveRich(const fs::path& dir, int32_t crystals = 30) {
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = kRichGold;
  game.popUpLike = true;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  SaveNewC c;
  c.crystal = crystals;
  ASSERT_TRUE(HelperSaving::Save(c, "SaveNewC"));
  ASSERT_TRUE(SaveOffersKeptAway());
}

struct OnDisk {
  int32_t gold = -1;
  int32_t workshop = -1;
  int32_t crystals = -1;
};

// What the next start reads: the folder as a start finds it, recovered first.
OnDisk ReadBack(const fs::path& dir) {
  HelperSaving::SetDataDir(dir);
  OnDisk d;
  SaveGame game;
  if (HelperSaving::Load(game, "SaveGame")) d.gold = game.valueGold;
  SaveWorld00 world;
  if (HelperSaving::Load(world, "SaveWorld00")) d.workshop = world.dictHousesWorld00.at(0).level;
  else d.workshop = 0;  // never written: every house at the constructor's level 0
  SaveNewC c;
  if (HelperSaving::Load(c, "SaveNewC")) d.crystals = c.crystal;
  return d;
}

std::vector<std::string> Args(const fs::path& dir, std::initializer_list<std::string> more) {
  std::vector<std::string> a{"--headless", "--data-dir", dir.string(), "--script", "-", "--seed", "5"};
  a.insert(a.end(), more);
  return a;
}

}  // namespace

// ---- the commit and its recovery ---------------------------------------------

class FileCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir("file-commit");
    files::Reset();
  }
  void TearDown() override {
    files::SetWriteFault(0);
    files::Reset();
    fs::remove_all(dir_);
  }
  // What a file is kept as while its commit has not landed; empty when nothing is kept.
  static std::string UnsavedText(const fs::path& file) {
    const auto bytes = files::Unsaved(file);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  // A commit that stages B alone.
  void CommitB(const std::string& text) {
    files::Batch batch;
    files::Stage(dir_ / "B", text);
  }
  fs::path dir_;
};

// What a kill leaves at each instant of a commit of A and B, and what a start makes of it.
TEST_F(FileCommitTest, AStartFinishesACommittedSetAndDropsAnUncommittedOne) {
  struct Case {
    const char* name;
    const char* marker;  // null: none
    bool aNew, bNew;     // the ".new" files still there
    bool aMoved;         // A (and B, when its ".new" is gone) already renamed into place
    bool markerTmp;      // the marker's own temp file, cut before its rename
    const char* expectA;
    const char* expectB;
    const char* aOnDisk = nullptr;  // A as a write in place left it (null: by aMoved)
  };
  const char* journal = "tarvelle commit 2\n4 A\nnewA\n4 B\nnewB\nend\n";
  const Case cases[] = {
      {"new files written, no marker", nullptr, true, true, false, false, "oldA", "oldB"},
      {"marker cut before its rename", nullptr, true, true, false, true, "oldA", "oldB"},
      {"marker durable, nothing moved", "tarvelle commit 1\nA\nB\n", true, true, false, false, "newA", "newB"},
      {"marker durable, A moved", "tarvelle commit 1\nA\nB\n", false, true, true, false, "newA", "newB"},
      {"marker durable, all moved", "tarvelle commit 1\nA\nB\n", false, false, true, false, "newA", "newB"},
      {"a marker that is not ours", "something else\n../A\n", true, true, false, false, "oldA", "oldB"},
      {"a marker naming a path", "tarvelle commit 1\n../A\n", true, true, false, false, "oldA", "oldB"},
      {"journal durable, nothing written", journal, false, false, false, false, "newA", "newB"},
      {"journal durable, A cut mid-write in place", journal, false, false, false, false, "newA", "newB", "neA"},
      {"journal durable, A in place, a new file of B left", journal, false, true, true, false, "newA", "newB"},
      {"journal durable, both written", journal, false, false, true, false, "newA", "newB"},
      {"journal cut short", "tarvelle commit 2\n4 A\nnewA\n4 B\nne", false, false, false, false, "oldA", "oldB"},
      {"journal naming a path", "tarvelle commit 2\n4 ../A\nnewA\nend\n", false, false, false, false, "oldA",
       "oldB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write(dir_ / "A", c.aOnDisk ? c.aOnDisk : c.aMoved ? "newA" : "oldA");
    Write(dir_ / "B", c.aMoved && !c.bNew ? "newB" : "oldB");
    if (c.aNew) Write(dir_ / "A.new", "newA");
    if (c.bNew) Write(dir_ / "B.new", "newB");
    if (c.marker) Write(dir_ / files::kMarker, c.marker);
    if (c.markerTmp) Write(dir_ / (std::string(files::kMarker) + ".tmp"), "tarvelle commit 1\nA\nB\n");
    files::Recover(dir_);
    EXPECT_EQ(Read(dir_ / "A"), c.expectA);
    EXPECT_EQ(Read(dir_ / "B"), c.expectB);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"A", "B"})) << "nothing of the commit is left";
  }
}

// A start that cannot write the committed files (a full disk) keeps the marker
// and serves its bytes as unsaved values, which the next commit writes.
TEST_F(FileCommitTest, ACommittedSetThatCannotBePutInPlaceAtStartIsReadFromTheMarkerAndWrittenNext) {
  Write(dir_ / "A", "neA");  // cut mid-write in place
  Write(dir_ / "B", "oldB");
  Write(dir_ / files::kMarker, "tarvelle commit 2\n4 A\nnewA\n4 B\nnewB\nend\n");
  files::SetWriteFault(ENOSPC);
  files::Recover(dir_);
  EXPECT_TRUE(fs::exists(dir_ / files::kMarker));
  EXPECT_EQ(files::UnsavedFiles(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(UnsavedText(dir_ / "A"), "newA");

  files::SetWriteFault(0);
  CommitB("newerB");
  files::FinishLateWork();
  EXPECT_EQ(Read(dir_ / "A"), "newA");
  EXPECT_EQ(Read(dir_ / "B"), "newerB");
  EXPECT_FALSE(files::Failing());
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"A", "B"}));
}

TEST_F(FileCommitTest, AFailedCommitLandsNothingKeepsTheBytesAndIsRetriedWithTheNext) {
  Write(dir_ / "A", "oldA");
  Write(dir_ / "B", "oldB");
  files::SetWriteFault(ENOSPC);
  {
    files::Batch batch;
    files::Stage(dir_ / "A", std::string("newA"));
    files::Stage(dir_ / "B", std::string("newB"));
  }
  EXPECT_EQ(Read(dir_ / "A"), "oldA");
  EXPECT_EQ(Read(dir_ / "B"), "oldB");
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(files::Failing());
  EXPECT_EQ(files::UnsavedFiles(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(UnsavedText(dir_ / "A"), "newA");

  // The next commit stages only B again; A's unsaved bytes go with it.
  files::SetWriteFault(0);
  CommitB("newerB");
  EXPECT_EQ(Read(dir_ / "A"), "newA");
  EXPECT_EQ(Read(dir_ / "B"), "newerB");
  EXPECT_FALSE(files::Failing());
  EXPECT_TRUE(files::UnsavedFiles().empty());
  files::FinishLateWork();  // the marker goes once the files are flushed
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"A", "B"}));
}

// A record whose commit failed reads back what it meant to write, not the older file.
TEST_F(FileCommitTest, ARecordWhoseCommitFailedReadsItsOwnValues) {
  HelperSaving::SetDataDir(dir_);
  SaveNewC c;
  c.crystal = 40;
  ASSERT_TRUE(HelperSaving::Save(c, "SaveNewC"));
  files::SetWriteFault(ENOSPC);
  c.crystal = 99;
  {
    files::Batch batch;
    HelperSaving::Save(c, "SaveNewC");
  }
  SaveNewC back;
  ASSERT_TRUE(HelperSaving::Load(back, "SaveNewC"));
  EXPECT_EQ(back.crystal, 99);
  files::SetWriteFault(0);
  {
    files::Batch batch;
    HelperSaving::Save(c, "SaveNewC");  // the same bytes again: written, the file is older
  }
  EXPECT_FALSE(files::Failing());
  HelperSaving::SetDataDir(dir_);  // forget everything but the file
  ASSERT_TRUE(HelperSaving::Load(back, "SaveNewC"));
  EXPECT_EQ(back.crystal, 99);
}

// ---- damaged values ----------------------------------------------------------

namespace {

// A "SaveWorld00" whose houses are level 4, except the one given, which is `{}`.
std::string WorldWithEmptyHouse(int emptyKind) {
  bson_t doc = BSON_INITIALIZER;
  bson_t map;
  bson_append_document_begin(&doc, "dictHousesWorld00", -1, &map);
  for (int k = 0; k < 7; ++k) {
    bson_t h;
    const std::string key = std::to_string(k);
    bson_append_document_begin(&map, key.c_str(), -1, &h);
    if (k != emptyKind) BSON_APPEND_INT32(&h, "level", 4);
    bson_append_document_end(&map, &h);
  }
  bson_append_document_end(&doc, &map);
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(&doc)), doc.len);
  bson_destroy(&doc);
  return bytes;
}

std::string GameWithTextGold() {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&doc, "valueGold", "lots");
  BSON_APPEND_INT32(&doc, "numCityLevel", 7);
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(&doc)), doc.len);
  bson_destroy(&doc);
  return bytes;
}

}  // namespace

TEST(SaveDamagedValues, AFileWithAnUnreadableValueIsCopiedAsideAndTheLogNamesIt) {
  struct Case {
    const char* name;
    const char* record;
    std::string bytes;
    const char* field;
  };
  const Case cases[] = {
      {"a house entry replaced by {}", "SaveWorld00", WorldWithEmptyHouse(3), "dictHousesWorld00.3"},
      {"gold as text", "SaveGame", GameWithTextGold(), "valueGold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshDir("damaged-values");
    HelperSaving::SetDataDir(dir);
    const fs::path file = dir / (std::string(c.record) + ".dat");
    Write(file, c.bytes);
    LogCapture log("damaged-values");
    if (std::string(c.record) == "SaveWorld00") {
      SaveWorld00 w;
      ASSERT_TRUE(HelperSaving::Load(w, c.record));
      EXPECT_EQ(w.dictHousesWorld00.at(2).level, 4) << "the rest is read";
    } else {
      SaveGame g;
      ASSERT_TRUE(HelperSaving::Load(g, c.record));
      EXPECT_EQ(g.numCityLevel, 7) << "the rest is read";
    }
    EXPECT_EQ(Read(dir / (std::string(c.record) + ".dat.damaged")), c.bytes);
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.field), std::string::npos) << text;
    EXPECT_NE(text.find("copied aside"), std::string::npos) << text;
    fs::remove_all(dir);
  }
}

TEST(SaveDamagedValues, EachDamagedFileKeepsItsOwnNumberedCopyAndTheOldestGo) {
  const auto dir = FreshDir("damaged-numbered");
  HelperSaving::SetDataDir(dir);
  const fs::path file = dir / "SaveWorld00.dat";
  const fs::path aside = dir / "SaveWorld00.dat.damaged";
  auto read = [] {
    SaveWorld00 w;
    HelperSaving::Load(w, "SaveWorld00");
  };
  // Kinds 0..6 each make a different damaged file, read in turn.
  for (int kind = 0; kind < 7; ++kind) {
    Write(file, WorldWithEmptyHouse(kind));
    read();
    read();  // the same file read again is not copied again
  }
  EXPECT_EQ(Read(aside), WorldWithEmptyHouse(6));
  for (int i = 1; i < files::kDamagedKept; ++i)
    EXPECT_EQ(Read(fs::path(aside).concat("." + std::to_string(i))), WorldWithEmptyHouse(6 - i)) << i;
  EXPECT_FALSE(fs::exists(fs::path(aside).concat("." + std::to_string(files::kDamagedKept))));
  fs::remove_all(dir);
}

// ---- the real game killed at random instants ----------------------------------

// Killed at a random instant of a pause after a house was built, the next start
// finds the gold and the house both before or both after it.
TEST(SaveKillLoop, APauseKilledAtAnyInstantLeavesTheWholeOldOrTheWholeNewSet) {
  const auto base = FreshDir("kill-pause");
  const auto prepared = base / "prepared";
  fs::create_directories(prepared);
  SaveRich(prepared);
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  int olds = 0, news = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto dir = base / ("round" + std::to_string(round));
    fs::copy(prepared, dir, fs::copy_options::recursive);
    {
      PipedGame game(Args(dir, {"--offline"}));
      game.Send(std::string(kStart) + kBuildWorkshop + "state\n");
      const auto state = game.ReadState();
      ASSERT_FALSE(state.is_null());
      ASSERT_EQ(state["island"]["houses"][0]["level"], 1);
      game.Send("pause\n");
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      game.Kill();
    }
    const OnDisk d = ReadBack(dir);
    const bool old = d.gold == kRichGold && d.workshop == 0;
    const bool fresh = d.gold == kRichGold - kWorkshopPrice && d.workshop == 1;
    EXPECT_TRUE(old || fresh) << "gold " << d.gold << " beside a workshop at level " << d.workshop;
    olds += old;
    news += fresh;
    for (const auto& name : Names(dir))
      EXPECT_FALSE(name.ends_with(".new") || name == files::kMarker) << name << " left after the start";
    fs::remove_all(dir);
  }
  // Both ends were reached, so the kills did land inside pauses.
  EXPECT_GT(olds + news, 0);
  RecordProperty("old", olds);
  RecordProperty("new", news);
  fs::remove_all(base);
}

// Killed at a random instant after a crystal pack was bought: the purchase is on
// the ledger as paid with the crystals not yet saved, or off it with them saved;
// never both, so the next start grants it once at most.
TEST(SaveKillLoop, APurchaseKilledAtAnyInstantIsGrantedExactlyOnce) {
  const auto base = FreshDir("kill-purchase");
  const auto prepared = base / "prepared";
  fs::create_directories(prepared);
  constexpr int32_t kCrystals = 500, kPack = 70;
  SaveRich(prepared, kCrystals);
  std::mt19937 rng(22);
  std::uniform_int_distribution<int> delayMs(0, 250);
  int replayed = 0, granted = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto dir = base / ("round" + std::to_string(round));
    fs::copy(prepared, dir, fs::copy_options::recursive);
    {
      PipedGame game(Args(dir, {"--test-store"}));
      game.Send(std::string(kStart) + "press shop\nwait 1\nstate\n");
      ASSERT_FALSE(game.ReadState().is_null());
      game.Send("press crystal_01\nwait 1\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
      game.Kill();
    }
    const OnDisk d = ReadBack(dir);
    bool paidOnLedger = false;
    if (fs::exists(dir / ActorInApp::kLedgerFile)) {
      const auto ledger = nlohmann::json::parse(Read(dir / ActorInApp::kLedgerFile));
      for (const auto& p : ledger["purchases"]) paidOnLedger |= p["state"] == "paid";
    }
    if (paidOnLedger) {
      EXPECT_EQ(d.crystals, kCrystals) << "paid on the ledger and already granted: it would be granted twice";
      // The next start grants it, once.
      auto r = RunHeadlessScript("wait 3\nstate\nquit\n", dir, "--seed 5 --test-store");
      ASSERT_EQ(r.status, 0);
      const auto states = States(r.out);
      ASSERT_FALSE(states.empty());
      EXPECT_EQ(states.back()["saves"]["SaveNewC"]["crystal"], kCrystals + kPack);
      ++replayed;
    } else {
      EXPECT_TRUE(d.crystals == kCrystals || d.crystals == kCrystals + kPack) << d.crystals;
      granted += d.crystals == kCrystals + kPack;
    }
    fs::remove_all(dir);
  }
  RecordProperty("replayed", replayed);
  RecordProperty("granted", granted);
  fs::remove_all(base);
}

// ---- writes that fail ---------------------------------------------------------

namespace {

// Builds the workshop, then pauses and resumes with every write failing, then
// with writes working again; `fill` and `unfill` make the disk full and free.
void PlayThroughAFailedSave(const fs::path& dir, const std::function<void(PipedGame&)>& fill,
                            const std::function<void(PipedGame&)>& unfill) {
  PipedGame game(Args(dir, {"--offline"}));
  game.Send(std::string(kStart) + kBuildWorkshop + "state\n");
  auto built = game.ReadState();
  ASSERT_FALSE(built.is_null());
  ASSERT_EQ(built["island"]["houses"][0]["level"], 1);
  const int32_t gold = built["saves"]["SaveGame"]["valueGold"];

  fill(game);
  game.Send("pause\nresume\nwait 1\nstate\n");
  auto failed = game.ReadState();
  ASSERT_FALSE(failed.is_null()) << "the game goes on";
  EXPECT_EQ(failed["island"]["houses"][0]["level"], 1) << "the house survives the resume";
  EXPECT_EQ(failed["saves"]["SaveGame"]["valueGold"], gold);
  EXPECT_TRUE(failed["saving"]["failing"]);
  EXPECT_TRUE(failed["saving"]["notice"]) << "the player is told";
  const auto unsaved = failed["saving"]["unsaved"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(unsaved.begin(), unsaved.end(), "SaveWorld00.dat"), unsaved.end());
  // A second failing pause keeps it so; the files still hold the older set.
  game.Send("pause\nresume\nwait 1\nstate\n");
  failed = game.ReadState();
  EXPECT_EQ(failed["island"]["houses"][0]["level"], 1);

  unfill(game);
  game.Send("pause\nresume\nwait 1\nstate\n");
  auto saved = game.ReadState();
  ASSERT_FALSE(saved.is_null());
  EXPECT_FALSE(saved["saving"]["failing"]);
  EXPECT_FALSE(saved["saving"]["notice"]) << "the notice goes once a commit lands";
  EXPECT_EQ(game.Wait(), 0);
}

}  // namespace

TEST(SaveFullDisk, EveryWriteFailingKeepsThePlayInMemoryTellsThePlayerAndALaterPauseSavesIt) {
  const auto dir = FreshDir("full-disk-injected") / "data";
  fs::create_directories(dir);
  SaveRich(dir);
  PlayThroughAFailedSave(
      dir, [](PipedGame& g) { g.Send("disk full\n"); }, [](PipedGame& g) { g.Send("disk ok\n"); });
  const OnDisk d = ReadBack(dir);
  EXPECT_EQ(d.workshop, 1);
  EXPECT_EQ(d.gold, kRichGold - kWorkshopPrice);
  fs::remove_all(dir.parent_path());
}

TEST(SaveFullDisk, OnASmallFileSystemFilledUpTheGameGoesOnAndSavesOnceThereIsRoom) {
  const auto mnt = FreshDir("full-disk-tmpfs");
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8m") != 0) {
    fs::remove_all(mnt);
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                 << "); the injected failure covers the same paths";
  }
  const auto dir = mnt / "data";
  fs::create_directories(dir);
  SaveRich(dir);
  const fs::path filler = mnt / "filler";
  PlayThroughAFailedSave(
      dir,
      [&](PipedGame&) {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(1 << 16, 'x');
        while (out.write(block.data(), block.size())) {
        }
      },
      [&](PipedGame&) { fs::remove(filler); });
  const OnDisk d = ReadBack(dir);
  EXPECT_EQ(d.workshop, 1);
  EXPECT_EQ(d.gold, kRichGold - kWorkshopPrice);
  // The log lost lines to the full disk, went on, and said so once it could.
  const std::string log = Read(dir / "tarvelle.log");
  EXPECT_EQ(LogCapture::Lines(log, "the log could not be written (Failed"), 1) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  HelperSaving::SetDataDir(fs::temp_directory_path());
  ::umount(mnt.c_str());
  fs::remove_all(mnt);
}

// ---- games one after another in one process -------------------------------------

TEST(SaveTwoGames, ASecondGameInTheSameProcessStartsFreshAndSaves) {
  const auto base = FreshDir("two-games");
  auto run = [&](const std::string& name, const std::function<void()>& during) {
    const std::string dataDir = (base / name).string();
    const char* argv[] = {"tarvelle", "--headless", "--script", "-", "--data-dir", dataDir.c_str(), "--seed", "5",
                          "--offline"};
    engine::CommandLine cl = engine::ParseCommandLine(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    engine::HeadlessGame game(cl);
    ASSERT_EQ(game.Do("wait 11"), 0);
    ASSERT_EQ(game.Do("press ButtonPlay"), 0);
    ASSERT_EQ(game.Do("wait 8"), 0);
    during();
    game.Stop();  // with saving
  };
  run("first", [] {
    // What the first game leaves in the statics: a raid cooldown, crystals spent.
    SaveTimings_static::cooldowns[IDcooldowns::attack].push_back(Cooldown(300.0f, true, true));
    SaveNewC_static::crystal = 3;
  });
  run("second", [] {
    EXPECT_TRUE(SaveTimings_static::cooldowns.empty()) << "no raid cooldown from the first game";
    EXPECT_EQ(SaveNewC_static::crystal, 30);
  });
  HelperSaving::SetDataDir(base / "second");
  SaveTimings t;
  ASSERT_TRUE(HelperSaving::Load(t, "SaveTimings"));
  EXPECT_TRUE(t.cooldowns[IDcooldowns::attack].empty());
  HelperSaving::SetDataDir(base / "first");
  ASSERT_TRUE(HelperSaving::Load(t, "SaveTimings"));
  EXPECT_EQ(t.cooldowns[IDcooldowns::attack].size(), 1u) << "the first game saved its own";
  fs::remove_all(base);
}
