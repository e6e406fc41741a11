// Save files the game cannot read as plain files: a FIFO or a socket in a
// record's place, a file the player has no right to read, and the temp files
// that a write killed before its rename leaves behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/layer_app_data.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/scene.h"

namespace fs = std::filesystem;

namespace {

class SaveAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: a socket's path must fit in 108 bytes.
    static int made = 0;
    dir_ = fs::temp_directory_path() / ("tarvelle_access_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    HelperSaving::SetDataDir(dir_);
    SaveNewC_static::crystal = 30;
    SaveSlotMachineAdd1_static::ResetAllField();
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveGame::inst->Setup();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path File(const std::string& name, const char* suffix = "") const {
    return dir_ / (name + ".dat" + suffix);
  }
  std::vector<uint8_t> ReadBytes(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

void MakeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << std::strerror(errno); }

void MakeSocket(const fs::path& p) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(p.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, p.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);  // the socket file stays
}

// Runs f, but never waits on it for ever: an open blocked on a FIFO is released
// by opening the FIFO for both ends, and the case fails.
template <class F>
void WithinSeconds(int seconds, const fs::path& fifo, F f) {
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return done.get();
  ADD_FAILURE() << "still blocked after " << seconds << " s";
  std::signal(SIGPIPE, SIG_IGN);  // a released writer may find no reader left
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  done.wait();
}

}  // namespace

// ---- not a regular file ------------------------------------------------------

// What sits in a record's place holds nothing of ours; it is renamed aside whole,
// the record starts as without a file, and the next pause writes a plain file.
TEST_F(SaveAccess, FifoOrSocketInTheFilesPlaceIsSetAsideWithoutBlocking) {
  const struct {
    const char* name;
    void (*make)(const fs::path&);
    fs::file_type kind;
  } cases[] = {
      {"FIFO", MakeFifo, fs::file_type::fifo},
      {"socket", MakeSocket, fs::file_type::socket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(File("SaveNewC"));
    c.make(File("SaveSlotMachineAdd1"));
    SaveNewC_static::crystal = 41;
    SaveSlotMachineAdd1_static::numSlotMachineX2 = 4;

    WithinSeconds(10, File("SaveNewC"), [] { SaveNewC().EnableApp(); });
    WithinSeconds(10, File("SaveSlotMachineAdd1"), [] { SaveSlotMachineAdd1().EnableApp(); });

    EXPECT_EQ(SaveNewC_static::crystal, 41);                   // the balance in memory stands, as without a file
    EXPECT_EQ(SaveSlotMachineAdd1_static::numSlotMachineX2, 0);  // this record starts fresh, as without a file
    EXPECT_EQ(fs::symlink_status(File("SaveNewC", ".damaged")).type(), c.kind);  // kept whole, aside

    SaveNewC().DisableApp();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File("SaveNewC"))));
    SaveNewC_static::crystal = 0;
    SaveNewC().EnableApp();
    EXPECT_EQ(SaveNewC_static::crystal, 41);
  }
}

TEST_F(SaveAccess, FifoInTheTempFilesPlaceDoesNotBlockThePause) {
  SaveNewC_static::crystal = 12;
  SaveNewC().DisableApp();
  MakeFifo(File("SaveNewC", ".new"));
  SaveNewC_static::crystal = 13;
  WithinSeconds(10, File("SaveNewC", ".new"), [] { SaveNewC().DisableApp(); });
  SaveNewC_static::crystal = 0;
  SaveNewC().EnableApp();  // the new file took the FIFO's place
  EXPECT_EQ(SaveNewC_static::crystal, 13);
  EXPECT_FALSE(fs::exists(fs::symlink_status(File("SaveNewC", ".new"))));
  SaveNewC_static::crystal = 14;
  SaveNewC().DisableApp();
  SaveNewC_static::crystal = 0;
  SaveNewC().EnableApp();
  EXPECT_EQ(SaveNewC_static::crystal, 14);
}

// ---- no right to read --------------------------------------------------------

namespace {

// Root reads any file whatever its mode, so under root the body runs in a child
// dropped to "nobody". Returns the body's failures as text, or nullopt when the
// process cannot run without the right to read.
template <class F>
std::optional<std::string> AsUnprivileged(const fs::path& unreadable, F body) {
  if (::geteuid() != 0) return body();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(pipeFds[0]);
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
    const int probe = ::open(unreadable.c_str(), O_RDONLY | O_NONBLOCK);
    if (probe >= 0 || errno != EACCES) ::_exit(77);  // still able to read: nothing to show
    const std::string failures = body();
    (void)!::write(pipeFds[1], failures.data(), failures.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string failures;
  char buf[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) failures.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not finish";
  return failures;
}

}  // namespace

// Not being able to open a file is not damage: the progress in it must survive
// the run untouched, and the live values must not be reset in its place.
TEST_F(SaveAccess, FileWithoutTheRightToReadItStaysAndItsRecordIsNeitherResetNorWritten) {
  DataSaveGame::inst->valueGold = 900;
  SaveGame().DisableApp();
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 2;
  SaveSlotMachineAdd1().DisableApp();
  const auto gameBytes = ReadBytes(File("SaveGame"));
  const auto addBytes = ReadBytes(File("SaveSlotMachineAdd1"));
  fs::permissions(File("SaveGame"), fs::perms::none);
  fs::permissions(File("SaveSlotMachineAdd1"), fs::perms::none);
  fs::permissions(dir_, fs::perms::all);  // anyone may write the folder: only the rule keeps the files

  // Live values of a running game, as at a resume.
  DataSaveGame::inst->valueGold = 1234;
  SaveSlotMachineAdd1_static::numSlotMachineX2 = 5;

  const auto failures = AsUnprivileged(File("SaveGame"), [] {
    std::string bad;
    SaveGame loaded;
    if (HelperSaving::TryLoad(loaded, "SaveGame") != save::LoadResult::NoAccess) bad += "not reported as no access; ";
    SaveGame game;
    game.EnableApp();
    SaveSlotMachineAdd1 add;
    add.EnableApp();
    if (DataSaveGame::inst->valueGold != 1234) bad += "progress reset; ";
    if (SaveSlotMachineAdd1_static::numSlotMachineX2 != 5) bad += "chips reset; ";
    game.DisableApp();
    add.DisableApp();
    return bad;
  });
  if (!failures) GTEST_SKIP() << "cannot run without the right to read a file here";
  EXPECT_EQ(*failures, "");

  EXPECT_EQ(fs::status(File("SaveGame")).permissions() & fs::perms::mask, fs::perms::none);
  EXPECT_EQ(ReadBytes(File("SaveGame")), gameBytes);  // read back as root: never written over
  EXPECT_EQ(ReadBytes(File("SaveSlotMachineAdd1")), addBytes);
  EXPECT_FALSE(fs::exists(File("SaveGame", ".damaged")));
  EXPECT_FALSE(fs::exists(File("SaveSlotMachineAdd1", ".damaged")));
  EXPECT_FALSE(fs::exists(File("SaveGame", ".tmp")));

  // Once the right is back the file reads and saves again.
  fs::permissions(File("SaveGame"), fs::perms::owner_read | fs::perms::owner_write);
  SaveGame().EnableApp();
  EXPECT_EQ(DataSaveGame::inst->valueGold, 900);
  DataSaveGame::inst->valueGold = 950;
  SaveGame().DisableApp();
  DataSaveGame::inst->valueGold = 0;
  SaveGame().EnableApp();
  EXPECT_EQ(DataSaveGame::inst->valueGold, 950);
}

// ---- temp files of cut writes -----------------------------------------------

TEST_F(SaveAccess, StartRemovesTheTempFilesThatCutWritesLeft) {
  auto& scenes = engine::SceneManager::Get();
  scenes.LoadNow("LayerAppData");
  ASSERT_NE(LayerAppData::inst, nullptr);
  std::vector<std::string> names;
  for (auto& e : LayerAppData::inst->listSave) names.push_back(e.name);
  scenes.UnloadAll();

  SaveNewC_static::crystal = 10;
  SaveNewC().DisableApp();
  // A run killed in the middle of a pause: every record's temp file left, the
  // crystals' one complete but never renamed.
  for (const auto& name : names) std::ofstream(File(name, ".tmp")) << "half a document";
  SaveNewC newer;
  newer.crystal = 99;
  const auto bytes = save::Encode(newer);
  std::ofstream(File("SaveNewC", ".tmp"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  SaveNewC_static::crystal = 0;
  scenes.LoadNow("LayerAppData");  // every record reads its file
  scenes.UnloadAll();

  EXPECT_EQ(SaveNewC_static::crystal, 10);  // the finished file, not the temp one
  for (const auto& name : names) EXPECT_FALSE(fs::exists(File(name, ".tmp"))) << name;
}
