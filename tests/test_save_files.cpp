// Save files and the records on them: exact bytes, first start, damaged and
// interrupted files, writers on two threads, files a pause leaves alone, and
// each record's reading rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "app/layer_app_data.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "raids/save_shield.h"
#include "slots/outcome_deck.h"
#include "slots/slot_records.h"
#include "tests/watch_writes.h"

namespace fs = std::filesystem;

namespace {

using Ms = std::chrono::milliseconds;
// Whole milliseconds, the precision a stored date keeps, so a stamp written at this instant reads
// back unchanged.
const save::DateTime kT0 = save::DateTime(Ms(1'717'400'000'000));

// The records load into and save from process-wide statics and instances, so SetUp puts these back
// to known values before each test. Every test also gets a folder of its own and a clock that
// stands still until the test moves it.
class SaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep tests that run in parallel processes out of each
    // other's folders. Anything an earlier run left under the same name is removed first.
    dir_ = fs::temp_directory_path() /
           ("tarvelle_save_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    SetNow(kT0);
    SaveNewC_static::crystal = 30;
    SaveNewC_static::numBoatMiniCore = 0;
    SaveTimings_static::cooldowns.clear();
    SaveTimings_static::offlineSeconds = 0;
    SaveSlotMachineAdd1_static::ResetAllField();
    DataSaveTime::inst = std::make_unique<DataSaveTime>();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    DataSaveMachineGold::inst = std::make_unique<DataSaveMachineGold>();
    DataSaveGame::inst->Setup();
    DataSaveSlotMachine::inst->Setup();
  }
  void TearDown() override {
    // The installed clock holds a pointer to this fixture, so it must be taken out before the
    // fixture is destroyed.
    save::SetWallClock(nullptr);
    // The overload with an error code does not throw when the folder cannot be removed.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The installed function reads now_ through the fixture at every call, so it gives the value set
  // last.
  void SetNow(save::DateTime t) {
    now_ = t;
    save::SetWallClock([this] { return now_; });
  }
  fs::path File(const std::string& name) const { return dir_ / (name + ".dat"); }
  // A write of one file alone renames a fresh file over the old one, so a new inode tells it.
  static ino_t Inode(const fs::path& p) {
    // lstat looks at the path itself and not at the target of a link, so a link put in place of
    // the file has a number of its own. A missing file gives 0. On a replacement the old and the
    // new file exist side by side for a moment, so their numbers differ.
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::vector<uint8_t> ReadBytes(const std::string& name) const {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Writes a hand-built document as the record's file and frees it.
  void WriteDoc(const std::string& name, bson_t* doc) const {
    // The pointer leads into the document, so the bytes are copied to disk before the document is
    // destroyed. The caller must not use or free the document afterwards.
    const uint8_t* p = bson_get_data(doc);
    WriteBytes(File(name), std::vector<uint8_t>(p, p + doc->len));
    bson_destroy(doc);
  }

  fs::path dir_;
  save::DateTime now_;
};

// The value is made unsigned before shifting, so negative numbers give their two's complement
// bytes. 39 becomes 27 00 00 00 in hex.
std::vector<uint8_t> Le32(int32_t v) {
  std::vector<uint8_t> b(4);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  return b;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds the head of a BSON element: the type byte, the name and a zero byte. Key(0x10, "crystal")
// is 1 + 7 + 1 = 9 bytes, and the value follows it.
std::vector<uint8_t> Key(uint8_t type, const char* key) {
  std::vector<uint8_t> b{type};
  for (const char* c = key; *c; ++c) b.push_back(static_cast<uint8_t>(*c));
  b.push_back(0);
  return b;
}

template <class R>
std::vector<uint8_t> Encoded(const R& r) {
  return save::Encode(r);
}

// ---- exact bytes and first start -------------------------------------------

TEST_F(SaveFiles, FirstStartCrystalFileIsExactly39Bytes) {
  // Starting the record without a file must leave the statics as SetUp made them, and the pause
  // then writes these values.
  SaveNewC record;
  record.EnableApp();  // no file: the statics stand
  EXPECT_EQ(SaveNewC_static::crystal, 30);
  EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 0);
  record.DisableApp();
  // The sum behind the 39: 4 bytes of length, 9 + 4 for crystal, 17 + 4 for numBoatMiniCore and 1
  // closing zero. The length field counts itself and the closing zero.
  const auto expected =
      Cat({Le32(39), Key(0x10, "crystal"), Le32(30), Key(0x10, "numBoatMiniCore"), Le32(0), {0}});
  EXPECT_EQ(ReadBytes("SaveNewC"), expected);
}

TEST_F(SaveFiles, TimeFileIsExactly47Bytes) {
  SaveTime record;
  record.DisableApp();
  const auto ms = kT0.time_since_epoch() / Ms(1);
  // The date is stored as a 64-bit count of milliseconds, lowest byte first. Eight zero bytes are
  // also the double 0.0, which serves as the value of offlineSeconds.
  std::vector<uint8_t> stamp(8), zero(8, 0);
  for (int i = 0; i < 8; ++i) stamp[i] = static_cast<uint8_t>(static_cast<uint64_t>(ms) >> (8 * i));
  // 4 bytes of length, 10 + 8 for the date, 16 + 8 for the double and 1 closing zero make 47.
  const auto expected = Cat({Le32(47), Key(0x09, "dateTime"), stamp, Key(0x01, "offlineSeconds"), zero, {0}});
  EXPECT_EQ(ReadBytes("SaveTime"), expected);
}

TEST_F(SaveFiles, FirstStartGivesEveryStartValue) {
  // Temporaries will do, because what a record reads ends up in the statics and instances checked
  // below and not just in the record.
  SaveNewC().EnableApp();
  SaveTimings().EnableApp();
  SaveTime().EnableApp();
  SaveGame().EnableApp();
  SaveSlotMachine().EnableApp();
  SaveMachineGold().EnableApp();
  SaveSlotMachineAdd1().EnableApp();
  SaveReserveGold().EnableApp();

  EXPECT_EQ(SaveNewC_static::crystal, 30);
  EXPECT_TRUE(SaveTimings_static::cooldowns.empty());
  EXPECT_EQ(SaveTimings_static::offlineSeconds, 0.0f);
  EXPECT_EQ(DataSaveTime::inst->OfflineSeconds(), 0.0);
  const DataSaveGame& g = *DataSaveGame::inst;
  EXPECT_EQ(g.valueGold, 0);
  EXPECT_EQ(g.numCityLevel, 0);
  EXPECT_EQ(g.tooltipStep, 0);
  EXPECT_FALSE(g.popUpLike);
  // The deck grows by blocks of 102 until it has at least 1000 entries: nine blocks give 918, ten
  // give 1020.
  EXPECT_EQ(g.globalListSlots.size(), 1020u);
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), 50);
  EXPECT_EQ(DataSaveSlotMachine::inst->NewRotationTimer(), 0.0f);
  EXPECT_EQ(DataSaveMachineGold::inst->rotationCount(), 1);
  EXPECT_EQ(DataSaveMachineGold::inst->rotationTimer(), 0.0f);
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 0);
  EXPECT_TRUE(fs::is_empty(dir_));  // reading writes nothing
}

// ---- damaged files -----------------------------------------------------------

struct DamageCase {
  // Takes a good file's bytes by value and returns the damaged version, so it can edit its
  // argument freely.
  const char* name;
  std::vector<uint8_t> (*make)(std::vector<uint8_t> good);
};

TEST_F(SaveFiles, DamagedFileIsMovedAsideAndTheRecordStartsFresh) {
  const DamageCase cases[] = {
      {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }},
      {"cut short", [](std::vector<uint8_t> b) { b.resize(b.size() - 7); return b; }},
      {"garbage", [](std::vector<uint8_t> b) { for (auto& c : b) c = 0xA5; return b; }},
      {"deck with a broken length",
       [](std::vector<uint8_t> b) {
         // Finds the key's text in the raw bytes and steps over it and its closing zero, which
         // leads to the array's four length bytes. 0x7F in the second of them makes the length at
         // least 32512, far more than this one-entry deck takes.
         const std::string key = "globalListSlots";
         auto at = std::search(b.begin(), b.end(), key.begin(), key.end()) + static_cast<long>(key.size()) + 1;
         at[1] = 0x7F;  // the array's length now runs far past the document
         return b;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row left a ".damaged" copy behind. Starting from an empty folder keeps it from
    // being taken for this row's.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A good crystal file beside a damaged progress file.
    SaveNewC_static::crystal = 77;
    SaveNewC().DisableApp();
    DataSaveGame::inst->valueGold = 900;
    // One entry instead of the usual deck, so finding 1020 afterwards proves that the record
    // started fresh and kept nothing from memory.
    DataSaveGame::inst->globalListSlots = {SlotsSet(Enums::TypeCell::triple, Enums::TypeSlot::slotGold, 0.3f)};
    SaveGame().DisableApp();
    const auto damaged = c.make(ReadBytes("SaveGame"));
    WriteBytes(File("SaveGame"), damaged);
    // Moves memory away from what the file holds. The 77 checked below can then only come from
    // reading it.
    SaveNewC_static::crystal = 30;

    SaveNewC().EnableApp();
    SaveGame game;
    game.EnableApp();
    SaveSlotMachine().EnableApp();

    EXPECT_EQ(SaveNewC_static::crystal, 77);               // the other records still read
    EXPECT_EQ(DataSaveGame::inst->valueGold, 0);            // start values
    EXPECT_EQ(DataSaveGame::inst->globalListSlots.size(), 1020u);
    EXPECT_FALSE(fs::exists(File("SaveGame")));
    fs::path aside = File("SaveGame");
    // The += operator adds to the file name itself, where /= would name something inside a
    // directory.
    aside += ".damaged";
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), damaged);  // kept as it was

    game.DisableApp();  // the next pause writes a fresh, readable file
    SaveGame reread;
    EXPECT_TRUE(HelperSaving::Load(reread, "SaveGame"));
  }
}

TEST_F(SaveFiles, UnreadableFileThatCannotBeMovedIsNeverWrittenOver) {
  const std::vector<uint8_t> junk{1, 2, 3};
  WriteBytes(File("SaveNewC"), junk);
  // Non-empty directories where every damaged copy would go block the move.
  for (const char* slot : {".damaged", ".damaged.1", ".damaged.2", ".damaged.3", ".damaged.4"}) {
    fs::path aside = File("SaveNewC");
    aside += slot;
    fs::create_directories(aside / "occupied");
  }

  SaveNewC record;
  record.EnableApp();
  EXPECT_EQ(SaveNewC_static::crystal, 30);
  // A value other than the start value gives the pause something new to write. The file must still
  // hold the junk, since those bytes exist nowhere else.
  SaveNewC_static::crystal = 5;
  record.DisableApp();
  EXPECT_EQ(ReadBytes("SaveNewC"), junk);
}

TEST_F(SaveFiles, DirectoryInPlaceOfTheFileIsSetAside) {
  fs::create_directories(File("SaveSlotMachineAdd1"));
  // Not 0, so the 0 expected after the start shows that this record resets its static when it
  // finds nothing to read. SaveNewC differs: without a file it keeps what is in memory.
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 4;
  SaveSlotMachineAdd1().EnableApp();
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 0);
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 3;
  SaveSlotMachineAdd1().DisableApp();
  // Cleared so that the 3 can only come back from the file, which proves that the path was free
  // for writing again.
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 0;
  SaveSlotMachineAdd1().EnableApp();
  EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 3);
}

// ---- interrupted and failed writes -----------------------------------------

TEST_F(SaveFiles, LeftoverTempFileFromACutWriteIsNeverRead) {
  SaveNewC_static::crystal = 10;
  SaveNewC().DisableApp();
  // A write that died halfway: half a newer document in the temp file.
  SaveNewC newer;
  // Set on the record object and not on the static. Encoded uses the record's own members, so
  // neither the saved file nor the game's crystals are touched.
  newer.crystal = 99;
  auto half = Encoded(newer);
  half.resize(half.size() / 2);
  fs::path tmp = File("SaveNewC");
  tmp += ".tmp";
  WriteBytes(tmp, half);

  // Neither 10 nor 99, so the result tells which file was read: 10 is the last complete write, 99
  // would be the cut one.
  SaveNewC_static::crystal = 0;
  SaveNewC().EnableApp();
  EXPECT_EQ(SaveNewC_static::crystal, 10);

  SaveNewC_static::crystal = 20;
  SaveNewC().DisableApp();
  // A completed write also clears away the leftover, so old temporary files do not pile up.
  EXPECT_FALSE(fs::exists(tmp));
  SaveNewC_static::crystal = 0;
  SaveNewC().EnableApp();
  EXPECT_EQ(SaveNewC_static::crystal, 20);
}

TEST_F(SaveFiles, FailedWriteKeepsThePreviousFile) {
  SaveNewC_static::crystal = 10;
  SaveNewC().DisableApp();
  const auto before = ReadBytes("SaveNewC");
  fs::path tmp = File("SaveNewC");
  tmp += ".new";
  // The entry inside makes the directory non-empty, so it cannot be swept aside by a simple
  // removal.
  fs::create_directories(tmp / "occupied");  // the new file cannot be made

  SaveNewC record;
  record.crystal = 50;
  // Save is called directly so that its result can be checked. It has to report the failure, and
  // the old bytes must still be there.
  EXPECT_FALSE(HelperSaving::Save(record, "SaveNewC"));
  EXPECT_EQ(ReadBytes("SaveNewC"), before);
}

TEST_F(SaveFiles, NamesThatWouldLeaveTheFolderAreRefused) {
  SaveNewC record;
  // Names with a slash or a backslash, the empty name and names with a leading dot are refused for
  // looking up a path as well as for writing.
  for (const char* name : {"../SaveNewC", "a/b", "", ".hidden", "Save\\x"}) {
    SCOPED_TRACE(name);
    fs::path p;
    EXPECT_FALSE(HelperSaving::GetPathSave(name, p));
    EXPECT_FALSE(HelperSaving::Save(record, name));
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  fs::path p;
  // False has two meanings here: the name was refused, or there is no such file yet. In the second
  // case the path is filled in all the same, which a caller about to create the file can use.
  // After the save below the same question gives true.
  EXPECT_FALSE(HelperSaving::GetPathSave("SaveNewC", p));
  EXPECT_EQ(p, File("SaveNewC"));
  EXPECT_TRUE(Core::HelperComponentSave::Save(record, "SaveNewC"));
  EXPECT_TRUE(Core::HelperComponentSave::GetPathSave("SaveNewC", p));
}

TEST_F(SaveFiles, TwoThreadsWritingOneFileNeverLeaveAHalfFile) {
  // The online identity is written from the main and a network thread.
  SaveFirebase a{std::string(20, 'a'), "Alpha", std::string(30000, 'A'), false};
  // The two records differ in every field and in length, so a mixture of them would equal neither.
  SaveFirebase b{std::string(20, 'b'), "Beta", std::string(50000, 'B'), true};
  // The file has to exist before the reader starts. Otherwise an early Load would fail and be
  // counted as bad.
  ASSERT_TRUE(HelperSaving::Save(a, "SaveFirebase"));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, failedWrites{0};
  auto writer = [&](const SaveFirebase& r) {
    for (int i = 0; i < 150; ++i)
      if (!HelperSaving::Save(r, "SaveFirebase")) ++failedWrites;
  };
  std::thread reader([&] {
    while (!stop) {
      // A new object for each read, so values left from the read before cannot hide a failed one.
      SaveFirebase got;
      if (!HelperSaving::Load(got, "SaveFirebase") || !(got == a || got == b)) ++bad;
    }
  });
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  // Set after both writers have been joined, so the reader keeps reading during all 300 writes.
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(failedWrites, 0);
  fs::path aside = File("SaveFirebase");
  // A reader that met a half-written file would have moved it aside under this name, so its
  // absence is a second sign that none was seen.
  aside += ".damaged";
  EXPECT_FALSE(fs::exists(aside));
}

// ---- files a pause leaves alone ----------------------------------------------

// A pause writes the crystals it wrote or read last time. The file is left as
// it is only while it still holds exactly those bytes and the game knows it
// does; whatever happened to it or to the folder in between makes the write go
// to disk.
TEST_F(SaveFiles, UnchangedFileIsLeftAloneOnlyWhileItStillHoldsItsBytes) {
  // Lies inside the data folder, so emptying that folder for the next row removes this one too.
  const fs::path other = dir_ / "other";
  struct Case {
    const char* name;
    std::function<void()> between;  // after a pause of 44 crystals, before the next one
    bool written;
    fs::path folder;  // where the next pause writes; the data folder when empty
  };
  auto overwrite = [this](std::vector<uint8_t> bytes) {  // in place: same file, same inode
    std::fstream f(File("SaveNewC"), std::ios::binary | std::ios::in | std::ios::out);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // The rows with false are those where the game wrote or read these very bytes last. Equal
  // content alone is not enough: the copy in another folder, the link to a copy and the folder
  // that was changed and set back all lead to a write.
  const Case cases[] = {
      {"nothing happened", [] {}, false, {}},
      {"read back by a resume", [] { SaveNewC().EnableApp(); }, false, {}},
      {"the same bytes written by hand, then read",
       [this] {
         const auto bytes = ReadBytes("SaveNewC");
         fs::remove(File("SaveNewC"));
         WriteBytes(File("SaveNewC"), bytes);
         SaveNewC().EnableApp();
       },
       false, {}},
      {"other crystals", [] { SaveNewC_static::crystal = 45; }, true, {}},
      {"removed", [this] { fs::remove(File("SaveNewC")); }, true, {}},
      {"garbage of the same size written in place",
       [&] { overwrite(std::vector<uint8_t>(ReadBytes("SaveNewC").size(), 0xA5)); }, true, {}},
      {"one byte changed in place",
       [&] {
         // The last byte of the document is its closing zero, so the one before it is the highest
         // byte of numBoatMiniCore. Flipping its lowest bit turns 0 into 16777216: the size stays
         // the same and the document still reads, so only a look at the content can tell.
         auto bytes = ReadBytes("SaveNewC");
         bytes[bytes.size() - 2] ^= 1;
         overwrite(bytes);
       },
       true, {}},
      {"cut short", [this] { fs::resize_file(File("SaveNewC"), 20); }, true, {}},
      {"grown by a byte",
       [this] {
         std::ofstream(File("SaveNewC"), std::ios::binary | std::ios::app).put('\0');
       },
       true, {}},
      {"a link to a copy in its place",
       [&] {
         fs::copy_file(File("SaveNewC"), other / "copy.dat");
         fs::remove(File("SaveNewC"));
         fs::create_symlink(other / "copy.dat", File("SaveNewC"));
       },
       true, {}},
      {"the data folder changed and came back",
       [&] {
         HelperSaving::SetDataDir(other);
         HelperSaving::SetDataDir(dir_);
       },
       true, {}},
      {"another data folder holding a copy",
       [&] {
         fs::copy_file(File("SaveNewC"), other / "SaveNewC.dat");
         HelperSaving::SetDataDir(other);
       },
       true, other},
      {"a write that failed in between",
       [this] {
         fs::path tmp = File("SaveNewC");
         tmp += ".tmp";
         fs::create_directories(tmp);
         SaveNewC_static::crystal = 45;
         SaveNewC().DisableApp();
         fs::remove(tmp);
         // Back to 44, the number the first pause saved, so the next pause asks for the same bytes
         // as that one. It must write all the same because of the attempt in between.
         SaveNewC_static::crystal = 44;
       },
       true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row may have left the data folder set to the other one, so it is set back before the
    // folders are emptied and made again.
    HelperSaving::SetDataDir(dir_);
    fs::remove_all(dir_);
    fs::create_directories(other);
    SaveNewC_static::crystal = 44;
    SaveNewC().DisableApp();
    c.between();
    const fs::path file = (c.folder.empty() ? dir_ : c.folder) / "SaveNewC.dat";
    // Taken after the row's step, so changes made by the step itself do not count as the pause's
    // write. For a removed file this is 0, and any new file then counts as written.
    const ino_t before = Inode(file);

    SaveNewC record;
    record.DisableApp();

    EXPECT_EQ(Inode(file) != before, c.written);
    // After the row with the link the path must be a plain file again: the link is replaced, not
    // written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), Encoded(record));
  }
  HelperSaving::SetDataDir(dir_);
}

// A file that reads but is not what the record writes (a hand-made one with a
// field missing) is written whole at the next pause.
TEST_F(SaveFiles, FileThatReadsButDiffersFromTheRecordIsWrittenWhole) {
  bson_t doc;
  bson_init(&doc);
  // numBoatMiniCore is left out. The file still reads, but its bytes are not those the record
  // would write, and that is what has to trigger the write.
  BSON_APPEND_INT32(&doc, "crystal", 12);
  WriteDoc("SaveNewC", &doc);
  SaveNewC().EnableApp();
  const ino_t before = Inode(File("SaveNewC"));
  SaveNewC record;
  record.DisableApp();
  EXPECT_NE(Inode(File("SaveNewC")), before);
  EXPECT_EQ(ReadBytes("SaveNewC"), Encoded(record));
}

// The whole save layer: a pause writes the records that changed since the last
// one, and every file holds what a pause writing them all would.
TEST_F(SaveFiles, PauseWritesOnlyTheRecordsThatChanged) {
  // The set names exactly the files the pause may write. One too many fails the test just as one
  // too few does.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::set<std::string> written;
  };
  // The rows run on one game without a reset, so each starts from the state the row before it
  // saved. Gold also changes SaveReserveGold, which keeps a copy of it, so the winning spin writes
  // one file more than the plain spin.
  const Case cases[] = {
      {"nothing, the clock stood still", [] {}, {}},
      {"the clock moved", [this] { SetNow(now_ + std::chrono::seconds(3)); }, {"SaveTime", "SaveTimings"}},
      {"one spin",
       [this] {
         SetNow(now_ + std::chrono::seconds(3));
         DataSaveSlotMachine::inst->RotationCount(DataSaveSlotMachine::inst->RotationCount() - 1);
         auto& deck = DataSaveGame::inst->globalListSlots;
         deck.erase(deck.begin());
       },
       {"SaveTime", "SaveTimings", "SaveGame", "SaveSlotMachine"}},
      {"one winning spin",
       [this] {
         SetNow(now_ + std::chrono::seconds(3));
         DataSaveSlotMachine::inst->RotationCount(DataSaveSlotMachine::inst->RotationCount() - 1);
         auto& deck = DataSaveGame::inst->globalListSlots;
         deck.erase(deck.begin());
         DataSaveGame::inst->valueGold += 40;
       },
       {"SaveTime", "SaveTimings", "SaveGame", "SaveSlotMachine", "SaveReserveGold"}},
  };
  auto& scenes = engine::SceneManager::Get();
  scenes.LoadNow("LayerAppData");
  ASSERT_NE(LayerAppData::inst, nullptr);
  // Takes the contents of all ".dat" files by name. Other files in the folder are ignored.
  auto files = [this] {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& f : fs::directory_iterator(dir_))
      if (f.path().extension() == ".dat") out[f.path().stem()] = ReadBytes(f.path().stem());
    return out;
  };
  LayerAppData::inst->DisableApp();  // the first pause of a fresh game writes every record
  EXPECT_EQ(files().size(), LayerAppData::inst->listSave.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    // Created after the change and right before the pause, so it sees the writes of this one
    // pause.
    WatchWrites pause(dir_);
    LayerAppData::inst->DisableApp();
    EXPECT_EQ(pause.Written(), c.written);
    // Taken before the full write below, which would otherwise hide a file that the first pause
    // wrongly left out of date.
    const auto after = files();

    WatchWrites every(dir_);
    {
      // Lives until the closing brace, which limits the full write to the one pause inside. The
      // clock has not moved, so time stamps come out the same in both pauses and the files can be
      // compared byte by byte.
      HelperSaving::WriteEveryFile everyFile;
      LayerAppData::inst->DisableApp();  // every record again, at the same instant
    }
    const auto written = every.Written();
    const auto full = files();
    for (const auto& [name, bytes] : full) {
      EXPECT_TRUE(written.count(name)) << name << " was not written";
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  scenes.UnloadAll();
}

// ---- the records' own rules --------------------------------------------------

TEST_F(SaveFiles, CrystalsFromTheFileEvenZeroAndMemoryKeptWithoutOne) {
  // A stored 0 is a real balance. It must replace the 30 in memory and not be taken for "no
  // value".
  SaveNewC_static::crystal = 0;
  SaveNewC().DisableApp();
  SaveNewC_static::crystal = 30;
  SaveNewC().EnableApp();
  EXPECT_EQ(SaveNewC_static::crystal, 0);

  fs::remove(File("SaveNewC"));
  SaveNewC_static::crystal = 55;
  SaveNewC().EnableApp();  // a resume without a file keeps what is in memory
  EXPECT_EQ(SaveNewC_static::crystal, 55);
}

TEST_F(SaveFiles, AbsenceTimeComesFromTheInjectedClock) {
  struct Case {
    const char* name;
    save::DateTime::duration away;
    double expected;
  };
  // The absence is the time now minus the stamp, with 0 as its lower end, so a clock set back by
  // an hour gives 0 and not -3600.
  const Case cases[] = {
      {"ninety and a half seconds", Ms(90'500), 90.5},
      {"clock set back an hour", -std::chrono::hours(1), 0.0},
      {"no time", Ms(0), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(kT0);
    SaveTime().DisableApp();
    SaveTimings().DisableApp();
    // The clock moves between pause and resume, so the resume sees the pause's stamp as lying that
    // far in the past.
    SetNow(kT0 + c.away);
    SaveTime().EnableApp();
    SaveTimings().EnableApp();
    EXPECT_EQ(DataSaveTime::inst->OfflineSeconds(), c.expected);
    EXPECT_EQ(SaveTimings_static::offlineSeconds, static_cast<float>(c.expected));
  }
}

// Stamps as a file may hold them: from the future, from long ago, and at the
// ends of what the element can hold. Both absences stay in [0, the bound].
TEST_F(SaveFiles, FutureAndExtremeStampsGiveAnAbsenceWithinItsBounds) {
  struct Case {
    const char* name;
    int64_t stampMs;
    double expected;
  };
  const int64_t t0 = kT0.time_since_epoch() / Ms(1);
  // There are two ways to get 0 here: a stamp in the future gives no absence, and a stamp outside
  // the kept years is not read at all. That is why the first instant kept gives the longest
  // absence while still earlier stamps give 0.
  const Case cases[] = {
      {"a day ago", t0 - 86'400'000, 86400.0},
      {"a year in the future", t0 + 365LL * 86'400'000, 0.0},
      {"1999: longer than the bound", 915'148'800'000, save::kMaxSpanSeconds},
      {"the last instant kept", 4'102'444'800'000, 0.0},
      {"the first instant kept", -2'208'988'800'000, save::kMaxSpanSeconds},
      {"the year 2300 is not kept", 10'413'792'000'000, 0.0},
      {"-9223372036854 ms is not kept", -9'223'372'036'854, 0.0},
      {"the largest element", INT64_MAX, 0.0},
      {"the smallest element", INT64_MIN, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"SaveTime", "SaveTimings"}) {
      bson_t doc;
      bson_init(&doc);
      // Both records name their stamp "dateTime", so one document serves for both files. Their
      // other fields are missing and take start values.
      BSON_APPEND_DATE_TIME(&doc, "dateTime", c.stampMs);
      WriteDoc(name, &doc);
    }
    // No read can give -1, so a value left over from the row before cannot pass for a result.
    SaveTimings_static::offlineSeconds = -1.0f;
    SaveTime().EnableApp();
    SaveTimings().EnableApp();
    EXPECT_EQ(DataSaveTime::inst->OfflineSeconds(), c.expected);
    EXPECT_EQ(SaveTimings_static::offlineSeconds, static_cast<float>(c.expected));
  }
  // Whoever sets the absence directly gets the same bounds.
  for (const auto& [given, kept] : std::initializer_list<std::pair<double, double>>{
           {-5.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}, {1e30, save::kMaxSpanSeconds}}) {
    // The setter applies the same limits as the read: a negative number and NaN become 0, and 1e30
    // becomes the longest span.
    DataSaveTime::inst->OfflineSeconds(given);
    EXPECT_EQ(DataSaveTime::inst->OfflineSeconds(), kept) << given;
  }
}

// The engine clock a headless run moves on, and the stamps a pause then writes.
TEST_F(SaveFiles, TheClockTakesAnyMoveWithoutWrapping) {
  using engine::Clock;
  const Clock::time_point t0 = kT0;
  // Converted to the unit of the clock's time points, so the limit can be added to and taken from
  // t0 exactly.
  const auto bound = std::chrono::duration_cast<Clock::time_point::duration>(Clock::kMaxOffset);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> moves;
    Clock::time_point expected;
    double absenceAfter;  // read back once the clock is at t0 again
  };
  // Each move is cut to whole milliseconds: 1/60 s is 16.67 ms and counts as 16, so three frames
  // give 48 and not 50. The limit holds after each move, so going from 1e30 to -1e30 ends at the
  // lower bound and does not cancel out. An absence appears only where the clock went back,
  // because the stamp then lies before t0.
  const Case cases[] = {
      {"a minute", {60}, t0 + std::chrono::seconds(60), 0.0},
      {"frames keep whole milliseconds", {1.0 / 60, 1.0 / 60, 1.0 / 60}, t0 + Ms(48), 0.0},
      {"ten billion seconds stop at the bound", {1e10}, t0 + bound, 0.0},
      {"1e30 stops at the bound", {1e30}, t0 + bound, 0.0},
      {"infinity stops at the bound", {inf}, t0 + bound, 0.0},
      {"NaN moves nowhere", {60, nan}, t0 + std::chrono::seconds(60), 0.0},
      {"-1e30 stops at the other bound", {-1e30}, t0 - bound, save::kMaxSpanSeconds},
      {"from one bound to the other", {1e30, -1e30}, t0 - bound, save::kMaxSpanSeconds},
      {"back an hour", {-3600}, t0 - std::chrono::hours(1), 3600.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Source and offset are shared by the whole process. Both are set again for each row, so the
    // moves of one do not add to those of the next.
    Clock::source = [t0] { return t0; };
    Clock::offset = {};
    for (double m : c.moves) Clock::Advance(m);
    EXPECT_EQ(Clock::Now(), c.expected);

    save::SetWallClock([] { return Clock::Now(); });
    // Even with the clock at one of its bounds, the time given to the records stays within the
    // years a file may hold. A stamp outside them would not be read back.
    EXPECT_GE(save::WallNow(), save::kEarliestInstant);
    EXPECT_LE(save::WallNow(), save::kLatestInstant);
    SaveTime().DisableApp();  // a stamp the next read takes back
    // Brings the clock back to t0, so the absence is t0 minus the stamp: 3600 for the row that
    // went back an hour.
    Clock::offset = {};
    SaveTime().EnableApp();
    EXPECT_EQ(DataSaveTime::inst->OfflineSeconds(), c.absenceAfter);
  }
  // A source at the ends of the clock stays there rather than wrapping.
  Clock::source = [] { return Clock::time_point::max(); };
  // Adding to the latest time point would overflow, so the sum has to stop there. The lower end is
  // checked the same way with its own offset, starting from zero.
  Clock::Advance(60);
  EXPECT_EQ(Clock::Now(), Clock::time_point::max());
  Clock::source = [] { return Clock::time_point::min(); };
  Clock::offset = {};
  Clock::Advance(-60);
  EXPECT_EQ(Clock::Now(), Clock::time_point::min());
  // The fixture resets the save clock but not this one, so the system clock and an empty offset
  // are put back here for later tests.
  Clock::source = [] { return std::chrono::system_clock::now(); };
  Clock::offset = {};
}

TEST_F(SaveFiles, CooldownQueuesAreKeyedByIdName) {
  SaveTimings_static::cooldowns = {
      {IDcooldowns::attack, {Cooldown(900.0f, true, true)}},
      {IDcooldowns::mashine, {Cooldown(30.0f, true, false), Cooldown(180.0f, true, false)}},
      {IDcooldowns::goldMashine, {Cooldown(86400.0f, true, false)}},
  };
  // A copy, since the queues are cleared below before they are read back.
  const CooldownQueues written = SaveTimings_static::cooldowns;
  SaveTimings().DisableApp();

  const auto bytes = ReadBytes("SaveTimings");
  bson_iter_t it, queues;
  std::string why;
  ASSERT_TRUE(save::OpenDocument(bytes, it, why));
  ASSERT_TRUE(bson_iter_find(&it, "cooldowns"));
  ASSERT_TRUE(bson_iter_recurse(&it, &queues));
  std::vector<std::string> keys;
  while (bson_iter_next(&queues)) keys.emplace_back(bson_iter_key(&queues));
  // The keys are names, not numbers, and their order is not alphabetical: "mashine" comes before
  // "goldMashine".
  EXPECT_EQ(keys, (std::vector<std::string>{"attack", "mashine", "goldMashine"}));

  SaveTimings_static::cooldowns.clear();
  SaveTimings().EnableApp();
  EXPECT_EQ(SaveTimings_static::cooldowns, written);

  fs::remove(File("SaveTimings"));
  // A value no read without a file would produce, so finding 4 afterwards shows that the absence
  // was left alone and not set to 0.
  SaveTimings_static::offlineSeconds = 4.0f;
  SaveTimings().EnableApp();  // no file: queues and absence stay
  EXPECT_EQ(SaveTimings_static::cooldowns, written);
  EXPECT_EQ(SaveTimings_static::offlineSeconds, 4.0f);
}

TEST_F(SaveFiles, SlotMachineWritesOnlyPropertiesThatCarryData) {
  // Four members get values other than 0, but two of them are not saved. That makes the difference
  // between them visible in the file.
  DataSaveSlotMachine::inst->RotationCount(37);
  DataSaveSlotMachine::inst->NewRotationTimer(12.5f);
  DataSaveSlotMachine::inst->valueTempGold = 400;
  DataSaveSlotMachine::inst->x3Rotation = 3;
  SaveSlotMachine().DisableApp();

  const auto bytes = ReadBytes("SaveSlotMachine");
  bson_iter_t it;
  std::string why;
  ASSERT_TRUE(save::OpenDocument(bytes, it, why));
  std::vector<std::string> keys;
  std::vector<double> values;
  while (bson_iter_next(&it)) {
    keys.emplace_back(bson_iter_key(&it));
    // Converts integers as well as doubles, so elements of both types can be compared in one list.
    values.push_back(bson_iter_as_double(&it));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"x3Rotation", "valueTempGold", "valueTempGoldToslot", "offLineTimer",
                                            "RotationCount", "NewRotationTimer"}));
  // The first four keys are present but hold 0, although x3Rotation is 3 and valueTempGold is 400
  // in memory. Only the last two carry the game's values.
  EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 0, 37, 12.5}));

  // Moves the saved count and timer away from 37 and 12.5 before the read. The 400 checked at the
  // end shows that neither this call nor the read changes valueTempGold.
  DataSaveSlotMachine::inst->ResetData();
  SaveSlotMachine().EnableApp();
  EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), 37);
  EXPECT_EQ(DataSaveSlotMachine::inst->NewRotationTimer(), 12.5f);
  EXPECT_EQ(DataSaveSlotMachine::inst->valueTempGold, 400);  // not restored
}

TEST_F(SaveFiles, OutOfRangeSpinsAndTimersAreClampedOnRead) {
  struct Case {
    const char* name;
    int32_t count;
    double timer;
    int32_t mainCount;
    float mainTimer;
    int32_t goldCount;
    float goldTimer;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both machines get the same stored values but have different limits for the timer: 180 for the
  // main one and 86400 for the gold one. 90000 becomes 180 and 86400, while 200 is cut only for
  // the main machine. NaN gives 0 and not the timer left in memory by the row before.
  const Case cases[] = {
      {"negative", -3, -1.0, 0, 0.0f, 0, 0.0f},
      {"too large timer", 5, 200.0, 5, 180.0f, 5, 200.0f},
      {"beyond a day", 100, 90000.0, 100, 180.0f, 100, 86400.0f},
      {"not a number", 1, nan, 1, 0.0f, 1, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two records spell their keys with different capitals, so the names are passed in. A key
    // in the wrong case would be ignored as unknown, and the row would test start values.
    auto write = [&](const char* name, const char* countKey, const char* timerKey) {
      bson_t doc;
      bson_init(&doc);
      bson_append_int32(&doc, countKey, -1, c.count);
      bson_append_double(&doc, timerKey, -1, c.timer);
      const uint8_t* p = bson_get_data(&doc);
      WriteBytes(File(name), std::vector<uint8_t>(p, p + doc.len));
      bson_destroy(&doc);
    };
    write("SaveSlotMachine", "RotationCount", "NewRotationTimer");
    write("SaveMachineGold", "rotationCount", "newRotationTimer");
    SaveSlotMachine().EnableApp();
    SaveMachineGold().EnableApp();
    EXPECT_EQ(DataSaveSlotMachine::inst->RotationCount(), c.mainCount);
    EXPECT_EQ(DataSaveSlotMachine::inst->NewRotationTimer(), c.mainTimer);
    EXPECT_EQ(DataSaveMachineGold::inst->rotationCount(), c.goldCount);
    EXPECT_EQ(DataSaveMachineGold::inst->rotationTimer(), c.goldTimer);
  }
}

// Values a damaged or hand-made file may hold: counts below 0 or at the limit,
// timers that are not numbers or run for ever.
TEST_F(SaveFiles, OutOfRangeValuesFromFilesAreBroughtIntoRange) {
  using Filler = void (*)(bson_t*);
  struct Case {
    const char* name;
    const char* file;
    Filler fill;
    std::function<void()> check;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The timers are floats, so the limit is rounded to a float as well before it is compared.
  const float bound = static_cast<float>(save::kMaxSpanSeconds);
  const Case cases[] = {
      {"negative crystals and cores", "SaveNewC",
       [](bson_t* d) {
         // Balances have a lower limit of 0 but no upper one below the type's own: the next row
         // keeps INT32_MAX as it is.
         BSON_APPEND_INT32(d, "crystal", -5);
         BSON_APPEND_INT32(d, "numBoatMiniCore", INT32_MIN);
       },
       [] {
         EXPECT_EQ(SaveNewC_static::crystal, 0);
         EXPECT_EQ(SaveNewC_static::numBoatMiniCore, 0);
       }},
      {"the largest balance stays", "SaveNewC", [](bson_t* d) { BSON_APPEND_INT32(d, "crystal", INT32_MAX); },
       [] { EXPECT_EQ(SaveNewC_static::crystal, INT32_MAX); }},
      {"negative gold and a raid timer that is not a number", "SaveGame",
       [](bson_t* d) {
         BSON_APPEND_INT32(d, "valueGold", -100);
         BSON_APPEND_DOUBLE(d, "timerAttack", std::numeric_limits<double>::quiet_NaN());
       },
       [] {
         EXPECT_EQ(DataSaveGame::inst->valueGold, 0);
         EXPECT_EQ(DataSaveGame::inst->timerAttack, 0.0f);
       }},
      {"a raid timer of 1e30", "SaveGame", [](bson_t* d) { BSON_APPEND_DOUBLE(d, "timerAttack", 1e30); },
       [bound] { EXPECT_EQ(DataSaveGame::inst->timerAttack, bound); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bson_t doc;
    bson_init(&doc);
    c.fill(&doc);
    WriteDoc(c.file, &doc);
    // Made a string so that the comparisons below look at the text and not at the addresses of two
    // literals.
    const std::string file = c.file;
    if (file == "SaveNewC") SaveNewC().EnableApp();
    if (file == "SaveGame") SaveGame().EnableApp();
    c.check();
  }

  // A queued cooldown's timer.
  const std::pair<double, float> timers[] = {
      {30.0, 30.0f}, {nan, 0.0f}, {std::numeric_limits<double>::infinity(), 0.0f}, {1e30, bound}, {-1e30, -bound}};
  // NaN and infinity are not read, so the timer is left at 0, while numbers that are too large go
  // to the nearer bound. Unlike the balances, a cooldown's timer may be negative, so -1e30 becomes
  // the negative bound.
  for (const auto& [stored, expected] : timers) {
    SCOPED_TRACE(stored);
    bson_t doc, queues, queue, cd;
    bson_init(&doc);
    // Builds a map from queue name to a list of cooldown records. The parts are closed from the
    // inside out, and the outer document alone is freed, by WriteDoc, because the inner ones share
    // its buffer.
    BSON_APPEND_DOCUMENT_BEGIN(&doc, "cooldowns", &queues);
    BSON_APPEND_ARRAY_BEGIN(&queues, "mashine", &queue);
    BSON_APPEND_DOCUMENT_BEGIN(&queue, "0", &cd);
    BSON_APPEND_DOUBLE(&cd, "timer", stored);
    BSON_APPEND_BOOL(&cd, "offlineLive", true);
    bson_append_document_end(&queue, &cd);
    bson_append_array_end(&queues, &queue);
    bson_append_document_end(&doc, &queues);
    WriteDoc("SaveTimings", &doc);
    SaveTimings().EnableApp();
    const Cooldown& head = SaveTimings_static::cooldowns.at(IDcooldowns::mashine).at(0);
    EXPECT_EQ(head.timer, expected);
    EXPECT_TRUE(head.offlineLive);  // the rest of the record still reads
  }

  // The gold backup from a file is a balance too.
  bson_t doc;
  bson_init(&doc);
  BSON_APPEND_INT32(&doc, "reserveGold", -7);
  WriteDoc("SaveReserveGold", &doc);
  // A named object, because the backup is kept in the record itself and is checked there after the
  // read.
  SaveReserveGold reserve;
  reserve.EnableApp();
  EXPECT_EQ(reserve.reserveGold, 0);
}

TEST_F(SaveFiles, ReserveGoldKeepsThePausesGoldAndRestoresItBelowEightyPercent) {
  struct Case {
    const char* name;
    std::vector<int32_t> goldAtPauses;
    int32_t goldAtRead;
    int32_t expected;
    int32_t takenByRaids = 0;  // by the offline raids the same read applied
  };
  // The backup follows every pause, also downwards, so after pauses at 5000 and 1000 it is 1000.
  // Gold below eighty percent of it is restored: with 5000 saved, 4000 stays and 1000 becomes
  // 5000. What raids took is left out of the restored sum, so 5000 saved and 1000 taken gives back
  // 4000.
  const Case cases[] = {
      {"spent between pauses stays spent", {5000, 1000}, 1000, 1000},
      {"a progress file that lost its gold is made good", {5000}, 0, 5000},
      {"fallen to a fifth since the pause", {5000}, 1000, 5000},
      {"exactly at eighty percent stays", {5000}, 4000, 4000},
      {"above eighty percent stays", {5000, 4500}, 4500, 4500},
      {"grown past the backup stays", {100}, 300, 300},
      {"what the raids took is not handed back", {5000}, 1000, 1000, 4000},
      {"a fall beyond the raids' takings is still made good", {5000}, 1000, 4000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the backup of the row before, which would otherwise count as this row's last pause.
    fs::remove(File("SaveReserveGold"));
    SaveReserveGold record;  // one object for the whole run, as registered
    for (int32_t g : c.goldAtPauses) {
      DataSaveGame::inst->valueGold = g;
      record.DisableApp();
    }
    DataSaveGame::inst->valueGold = c.goldAtRead;
    // Set before the read, which uses the number and puts it back to 0. If it stayed, the next
    // read would subtract the same raids once more.
    DataSaveShield::goldTakenOnRead = c.takenByRaids;
    record.EnableApp();
    EXPECT_EQ(DataSaveGame::inst->valueGold, c.expected);
    EXPECT_EQ(DataSaveShield::goldTakenOnRead, 0) << "used by one read only";
  }
}

TEST_F(SaveFiles, ProgressRoundTripsEveryFieldAndOutcome) {
  DataSaveGame& g = *DataSaveGame::inst;
  g.valueGold = 123456;
  g.numCityLevel = 70;
  g.curArtIndexHero = 2;
  g.popUpLike = true;
  g.tooltipStep = 100;
  g.timerAttack = 12.25f;
  g.onAttack = true;
  g.globalListSlots.clear();
  TopUpDeck(g.globalListSlots);
  // A full copy, because g refers to the live instance that the write and the reset below work on.
  const DataSaveGame before = g;
  SaveGame().DisableApp();
  EXPECT_EQ(g.globalListSlots, before.globalListSlots);  // the deck came back after the write

  // Clears the live values first, so what is checked afterwards must have come from the file.
  g.ResetData();
  SaveGame().EnableApp();
  EXPECT_EQ(g.valueGold, 123456);
  EXPECT_EQ(g.numCityLevel, 70);
  EXPECT_EQ(g.curArtIndexHero, 2);
  EXPECT_TRUE(g.popUpLike);
  EXPECT_EQ(g.tooltipStep, 100);
  EXPECT_EQ(g.timerAttack, 12.25f);
  EXPECT_TRUE(g.onAttack);
  EXPECT_EQ(g.globalListSlots, before.globalListSlots);  // 1020 entries, not extended, lines of three
}

TEST_F(SaveFiles, UnplayableOutcomesAreDroppedFromALoadedDeck) {
  SaveGame record;
  record.globalListSlots.assign(1000, SlotsSet(Enums::TypeCell::triple, Enums::TypeSlot::slotGold, 0.3f));
  // Gives all entries a line of three symbols, so the two entries spoiled below are the only ones
  // to be dropped.
  for (auto& s : record.globalListSlots) s.arrWinLineSet.assign(3, Enums::TypeSlot::slotGold);
  // One entry gets a cell type from outside the enum, the next a line of four symbols. They stand
  // next to each other so that the entries after them move up by exactly two.
  record.globalListSlots[10].typeCell = static_cast<Enums::TypeCell>(99);
  record.globalListSlots[11].arrWinLineSet.push_back(Enums::TypeSlot::slotGold);
  ASSERT_TRUE(HelperSaving::Save(record, "SaveGame"));

  SaveGame().EnableApp();
  const auto& deck = DataSaveGame::inst->globalListSlots;
  // 998 entries are below the 1000 the deck must have, so one more block of 102 is added, which
  // makes 1100.
  ASSERT_EQ(deck.size(), 998u + 102u);  // two dropped, then one block to reach 1000
  // From index 10 on, the deck's entry i is the file's entry i + 2. The kept entries stay in order
  // at the front, and the added block follows them.
  for (size_t i = 0; i < 998; ++i) EXPECT_EQ(deck[i], record.globalListSlots[i < 10 ? i : i + 2]);
}

TEST_F(SaveFiles, IdentityRoundTripsAndReadsNullStringsAsEmpty) {
  const SaveFirebase id{"-NabcdefghijklmnopqR", "Ana \xc3\xb1", "AAAA/+==", true};
  ASSERT_TRUE(HelperSaving::Save(id, "SaveFirebase"));
  SaveFirebase back;
  ASSERT_TRUE(HelperSaving::Load(back, "SaveFirebase"));
  EXPECT_EQ(back, id);

  bson_t doc;
  bson_init(&doc);
  // A null must end as an empty string here and not make the load fail. The two keys left out,
  // unlike this one, simply keep their defaults.
  BSON_APPEND_NULL(&doc, "idUnit");
  BSON_APPEND_UTF8(&doc, "nameUnit", "N");
  const uint8_t* p = bson_get_data(&doc);
  WriteBytes(File("SaveFirebase"), std::vector<uint8_t>(p, p + doc.len));
  bson_destroy(&doc);
  SaveFirebase partial;
  ASSERT_TRUE(HelperSaving::Load(partial, "SaveFirebase"));
  EXPECT_EQ(partial, (SaveFirebase{"", "N", "", false}));
}

}  // namespace
