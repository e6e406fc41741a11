#include "app/save/helper_saving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/file_commit.h"
#include "engine/log.h"
#include "engine/plain_file.h"

namespace fs = std::filesystem;

namespace {

struct FolderState {
  std::mutex mutex;
  fs::path dataDir = ".";
  // Files that failed to read and could not be moved aside: never written over.
  std::set<std::string> keepAsIs;
  // The bytes each file held when this game last wrote or read it: a write of
  // the same bytes to a file that still holds them is left out. Forgotten when
  // the folder changes; `generation` tells a write that began before that.
  std::map<std::string, std::vector<uint8_t>> known;
  uint64_t generation = 0;
  int writeEveryFile = 0;  // open HelperSaving::WriteEveryFile scopes
};

FolderState& State() {
  static FolderState state;
  return state;
}

// Record keys are plain names; anything that could reach outside the folder is refused.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool PathFor(std::string_view name, fs::path& out) {
  if (!IsPlainName(name)) {
    engine::Log().error("save: refused the file name \"{}\"", name);
    out.clear();
    return false;
  }
  out = HelperSaving::GetDataDir() / (std::string(name) + ".dat");
  return true;
}

std::unique_lock<std::recursive_mutex> LockFile(const fs::path& path) { return engine::files::LockFile(path); }

bool IsKeptAsIs(const fs::path& path) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  return st.keepAsIs.count(path.string()) != 0;
}

void KeepAsIs(const fs::path& path) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.keepAsIs.insert(path.string());
}

// A file that reads again (its rights put back, say) may be saved again.
void StopKeeping(const fs::path& path) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.keepAsIs.erase(path.string());
}

uint64_t Generation() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  return st.generation;
}

void Remember(const fs::path& path, std::vector<uint8_t> bytes, uint64_t generation) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  if (st.generation == generation) st.known[path.string()] = std::move(bytes);
}

void Forget(const fs::path& path) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.known.erase(path.string());
}

bool KnownAs(const fs::path& path, std::span<const uint8_t> bytes) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  if (st.writeEveryFile > 0) return false;
  const auto it = st.known.find(path.string());
  return it != st.known.end() && std::equal(it->second.begin(), it->second.end(), bytes.begin(), bytes.end());
}

// The file may have been removed, replaced or changed behind the game's back
// since it was written or read: only a plain file holding exactly these bytes
// counts. Reading it back costs far less than the flushes of a write.
bool FileHolds(const fs::path& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == bytes.size();
  if (same) {
    // One byte more than expected, so a file that grew since the stat shows.
    std::vector<uint8_t> got(bytes.size() + 1);
    size_t n = 0;
    while (n < got.size()) {
      const ssize_t r = ::read(fd, got.data() + n, got.size() - n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    same = n == bytes.size() && std::equal(bytes.begin(), bytes.end(), got.begin());
  }
  ::close(fd);
  return same;
}

const char* KindOf(mode_t mode) { return engine::FileKind(mode); }

// A write cut between the temp file and the rename leaves the temp file behind.
// With the file's lock held no write of ours is under way, so it is stale.
void RemoveStaleTemp(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp";
  if (::unlink(tmp.c_str()) == 0)
    engine::Log().warn("save: removed {}, left by a write that did not finish", tmp.filename().string());
}

std::string Errno() { return std::strerror(errno); }

void SetAside(const fs::path& path, const std::string& why) {
  std::string err;
  const auto aside = engine::files::SetAside(path, false, err);
  if (!aside) {
    KeepAsIs(path);
    engine::Log().error("save: {} is unreadable ({}) and could not be moved aside ({}); it will not be written over",
                        path.string(), why, err);
    return;
  }
  engine::Log().error("save: {} is unreadable ({}); moved aside as {}, the record starts fresh", path.string(), why,
                      aside->filename().string());
}

// Some values of a file that read could not go into their members: the file
// as it is goes aside before the next pause writes the start values over them.
void CopyAside(const fs::path& path, const std::string& field) {
  std::string err;
  const auto aside = engine::files::SetAside(path, true, err);
  if (!aside) {
    engine::Log().error("save: {}: {} could not be read, and the file could not be copied aside ({})", path.string(),
                        field, err);
    return;
  }
  engine::Log().error("save: {}: {} could not be read; the file is copied aside as {}", path.string(), field,
                      aside->filename().string());
}

}  // namespace

void HelperSaving::SetDataDir(const fs::path& dir) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.dataDir = dir;
  st.known.clear();
  ++st.generation;
  // What a pause cut short left behind is finished or dropped before anything is read.
  engine::files::Reset();
  engine::files::Recover(dir);
}

HelperSaving::WriteEveryFile::WriteEveryFile() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  ++st.writeEveryFile;
}

HelperSaving::WriteEveryFile::~WriteEveryFile() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  --st.writeEveryFile;
}

fs::path HelperSaving::GetDataDir() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  return st.dataDir;
}

bool HelperSaving::GetPathSave(std::string_view nameSave, fs::path& filePath) {
  if (!PathFor(nameSave, filePath)) return false;
  std::error_code ec;
  return fs::exists(filePath, ec);
}

namespace save::detail {

namespace {
thread_local Capture* capture = nullptr;
}  // namespace

void BeginCapture(Capture* into) { capture = into; }
void EndCapture() { capture = nullptr; }

bool WriteRecordFile(std::string_view name, std::span<const uint8_t> bytes) {
  if (capture) {
    capture->emplace_back(std::string(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return true;
  }
  fs::path path;
  if (!PathFor(name, path)) return false;
  auto lock = LockFile(path);
  if (IsKeptAsIs(path)) {
    engine::Log().error("save: not writing {}: it failed to read and is kept for inspection", path.string());
    return false;
  }
  if (KnownAs(path, bytes) && FileHolds(path, bytes)) return true;
  const uint64_t generation = Generation();
  Forget(path);  // until this write is known to have landed
  // Within a pause this joins its commit; alone it is committed at once.
  return engine::files::Stage(path, bytes, [path, kept = std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                            generation](bool landed) mutable {
    if (landed) Remember(path, std::move(kept), generation);
  });
}

LoadResult ReadRecordFile(std::string_view name, const DecodeFn& decode) {
  fs::path path;
  if (!PathFor(name, path)) return LoadResult::Missing;
  auto lock = LockFile(path);
  const uint64_t generation = Generation();
  Forget(path);  // until it reads whole
  // Written earlier in this pause, or by a commit that failed: the game's own
  // newer values stand, not the older file.
  auto newer = engine::files::StagedNow(path);
  if (!newer) newer = engine::files::Unsaved(path);
  if (newer) {
    std::string why, field;
    if (decode(*newer, why, field)) return LoadResult::Loaded;
    engine::Log().error("save: the unsaved values of {} do not read ({}); the file is read", path.string(), why);
  }
  RemoveStaleTemp(path);

  // Non-blocking, so a FIFO in the file's place cannot hang the start; its kind is checked before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return LoadResult::Missing;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      SetAside(path, KindOf(st.st_mode));  // a socket, say, which no open reaches
      return LoadResult::Damaged;
    }
    // Not opened is not damaged (no right to read it, say): it stays where it is, and
    // the record neither starts fresh nor writes over it.
    KeepAsIs(path);
    engine::Log().error("save: cannot open {} ({}); it is left as it is and not written over", path.string(),
                        std::strerror(err));
    return LoadResult::NoAccess;
  }
  struct stat st {};
  std::string why;
  std::vector<uint8_t> bytes;
  if (::fstat(fd, &st) != 0) {
    why = Errno();
  } else if (!S_ISREG(st.st_mode)) {
    // Nothing of ours is in it; renaming it aside keeps it whole and frees the name for the next save.
    why = KindOf(st.st_mode);
  } else if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    why = "file of " + std::to_string(st.st_size) + " bytes";
  } else {
    // Read to the end rather than trusting the size: the file may change under us.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        why = Errno();
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      if (got > kMaxFileSize) {
        why = "file grew past the size limit";
        break;
      }
    }
    bytes.resize(got);
  }
  ::close(fd);

  std::string field;
  if (why.empty() && decode(bytes, why, field)) {
    StopKeeping(path);
    if (field.empty()) Remember(path, std::move(bytes), generation);
    else CopyAside(path, field);  // not remembered: the next pause writes the file anew
    return LoadResult::Loaded;
  }
  SetAside(path, why);
  return LoadResult::Damaged;
}

}  // namespace save::detail
