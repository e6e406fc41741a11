// The files beside the save records that a player can put anything in place of:
// the settings, the store's ledger and a screenshot's target. A FIFO once held the
// start (or the script) for ever in its open; a folder stopped the start; a full
// device took a screenshot without a word.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "headless_run.h"

namespace fs = std::filesystem;

namespace {

// Killed rather than waited on for ever, should an open block again.
HeadlessResult RunBounded(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "s") << script;
  return RunTarvelle("--headless --seed 1 --offline --data-dir " + (dir / "data").string() + " --script " +
                         (dir / "s").string(),
                     "timeout -s KILL 120");
}

void MakeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << std::strerror(errno); }
void MakeFolder(const fs::path& p) { fs::create_directories(p); }

}  // namespace

TEST(HostileFiles, SettingsOrLedgerThatIsNoFileIsPassedOverWithAMessage) {
  const struct {
    const char* name;
    const char* file;
    void (*make)(const fs::path&);
    const char* says;
    bool setAside;
  } cases[] = {
      {"settings FIFO", "settings.json", MakeFifo, "settings.json: a FIFO, not a file; its settings are ignored", false},
      {"settings folder", "settings.json", MakeFolder, "settings.json: a folder, not a file; its settings are ignored",
       false},
      {"ledger FIFO", "store_ledger.json", MakeFifo,
       "store_ledger.json is a FIFO, not a file; moved aside as store_ledger.json.damaged", true},
      {"ledger folder", "store_ledger.json", MakeFolder,
       "store_ledger.json is a folder, not a file; moved aside as store_ledger.json.damaged", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDir("hostile-files");
    fs::create_directories(dir / "data");
    c.make(dir / "data" / c.file);
    const HeadlessResult r = RunBounded(dir, "wait 2\nstate\nquit\n");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_EQ(States(r.out).size(), 1u);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 3000);
    if (c.setAside) {
      fs::path aside = dir / "data" / c.file;
      aside += ".damaged";
      EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << "kept whole, aside";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// A screenshot that cannot be written says so, naming its line, and the script goes on.
TEST(HostileFiles, AScreenshotThatIsNotWrittenIsReported) {
  const fs::path dir = FreshDir("hostile-shots");
  const fs::path full = dir / "full";
  fs::create_directories(full);
  // One page: no frame's PNG fits.
  const bool mounted = ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") == 0;
  MakeFifo(dir / "fifo.png");
  const struct {
    const char* name;
    fs::path target;
    const char* why;
  } cases[] = {
      {"FIFO", dir / "fifo.png", "a FIFO"},
      {"full device", "/dev/full", "a device"},
      {"no such folder", dir / "none" / "shot.png", "No such file or directory"},
      {"full file system", full / "shot.png", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.target.parent_path() == full && !mounted) {
      std::cout << "[ SKIPPED  ] full file system: mounting a small tmpfs is refused here\n";
      continue;
    }
    const HeadlessResult r = RunBounded(dir, "wait 1\nscreenshot " + c.target.string() + "\nstate\nquit\n");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find("script line 2: screenshot not written to " + c.target.string()), std::string::npos)
        << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find("not written: " + std::string(c.why)), std::string::npos) << r.out.substr(0, 3000);
    EXPECT_EQ(States(r.out).size(), 1u) << "the script went on";
    if (c.target.parent_path() == full) EXPECT_FALSE(fs::exists(c.target)) << "no part-written picture is left";
  }
  if (mounted) ::umount(full.c_str());
  std::error_code ec;
  fs::remove_all(dir, ec);
}
