#include "engine/file_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <iterator>
#include <thread>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace engine::files {
namespace {

// A marker that lists the files whose ".new" files hold the set (written by
// earlier versions), and one that holds the files' bytes itself.
constexpr const char* kMarkerHeader = "tarvelle commit 1";
constexpr const char* kJournalHeader = "tarvelle commit 2";
constexpr const char* kJournalEnd = "end";

struct Entry {
  fs::path file;
  std::vector<uint8_t> bytes;
  std::vector<Done> done;
  bool retry = false;  // not staged again: the bytes of an earlier failed commit
};

struct Shared {
  std::mutex mutex;
  std::map<std::string, std::vector<uint8_t>> unsaved;  // by full path
  std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
};

Shared& State() {
  static Shared s;
  return s;
}

// A file's bytes that are not on disk yet: read instead of the file and written
// with the next commit. Bytes already kept (a later failed commit's) stay.
void KeepUnsaved(const std::string& path, std::vector<uint8_t> bytes) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.unsaved.try_emplace(path, std::move(bytes));
}

std::atomic<int> writeFault{0};

thread_local int depth = 0;
thread_local std::vector<Entry>* open = nullptr;

std::string Errno(int e) { return std::strerror(e); }

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

fs::path NewOf(const fs::path& file) {
  fs::path p = file;
  p += kNewSuffix;
  return p;
}

// 0, or the error number.
int SyncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int r = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return r;
}

// Writes bytes to a fresh file at path, leaving it open for the flush: its fd, or -1 with err set.
int WriteFresh(const fs::path& path, std::span<const uint8_t> bytes, int& err) {
  if (const int fault = writeFault.load()) {
    err = fault;
    return -1;
  }
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags, 0644);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(path.c_str());  // whatever stands in the way, a FIFO even, is ours to replace
    fd = ::open(path.c_str(), kFlags, 0644);
  }
  if (fd < 0) {
    err = errno;
    return -1;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
}

// Writes bytes to a fresh file at path and flushes it: empty, or why not.
std::string WriteDurably(const fs::path& path, std::span<const uint8_t> bytes) {
  int err = 0;
  const int fd = WriteFresh(path, bytes, err);
  if (fd < 0) return "writing " + path.filename().string() + ": " + Errno(err);
  err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err) ::unlink(path.c_str());
  return err ? "flushing " + path.filename().string() + ": " + Errno(err) : std::string();
}

// Writes bytes over the plain file at path, in place: its fd, or -1 when it is
// not one to write so (missing, not a plain file, linked twice, not writable)
// or the write failed. Only for files a durable marker holds the bytes of.
int WriteInPlace(const fs::path& path, std::span<const uint8_t> bytes) {
  if (writeFault.load()) return -1;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (ok && static_cast<uint64_t>(st.st_size) > bytes.size()) ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Holds what stands at path now (nothing when it is missing): -1 or a descriptor.
// Replacing a file frees the old one's blocks inside the rename, which costs
// more than the rename itself; held, they are freed at the close instead.
int Hold(const fs::path& path) { return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

// What a commit leaves to do once it has returned, done in turn on a thread of
// its own: flushing the files it put in place, removing its marker, closing
// the old files. Every commit waits for the earlier one's first (Drain).
class LateWork {
 public:
  static LateWork& Get() {
    static LateWork* work = new LateWork;  // never destroyed: its thread may outlive main
    return *work;
  }

  void Add(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (owner_ != ::getpid()) {  // a forked child has no thread yet
      owner_ = ::getpid();
      running_ = false;
      pending_.clear();
    }
    if (!running_) {
      try {
        std::thread([this] { Loop(); }).detach();
        running_ = true;
        std::call_once(atExit_, [] { std::atexit([] { LateWork::Get().Drain(); }); });
      } catch (const std::system_error&) {
        lock.unlock();
        task();  // no thread to be had: done here instead
        return;
      }
    }
    pending_.push_back(std::move(task));
    wake_.notify_one();
  }

  void Drain() {
    std::unique_lock lock(mutex_);
    if (owner_ != ::getpid() || !running_) return;
    drained_.wait(lock, [this] { return pending_.empty() && !busy_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !pending_.empty(); });
      std::function<void()> task = std::move(pending_.front());
      pending_.erase(pending_.begin());
      busy_ = true;
      lock.unlock();
      try {
        task();
      } catch (const std::exception& e) {
        Log().error("save: late work stopped: {}", e.what());
      }
      lock.lock();
      busy_ = false;
      if (pending_.empty()) drained_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::vector<std::function<void()>> pending_;
  std::once_flag atExit_;
  pid_t owner_ = 0;
  bool running_ = false, busy_ = false;
};

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

// The marker of a commit that holds its files' bytes:
//   tarvelle commit 2\n  then per file "<size> <name>\n<bytes>\n"  then "end\n".
std::string JournalOf(const std::vector<Entry*>& set) {
  size_t size = 64;
  for (const Entry* e : set) size += e->bytes.size() + e->file.filename().string().size() + 24;
  std::string out;
  out.reserve(size);
  out += kJournalHeader;
  out += '\n';
  for (const Entry* e : set) {
    out += std::to_string(e->bytes.size()) + " " + e->file.filename().string() + "\n";
    out.append(reinterpret_cast<const char*>(e->bytes.data()), e->bytes.size());
    out += '\n';
  }
  out += kJournalEnd;
  out += '\n';
  return out;
}

// The files of a journal, or nothing when it is not whole or not ours.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseJournal(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> files;
  size_t at = 0;
  auto line = [&](std::string& out) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string head;
  if (!line(head) || head != kJournalHeader) return std::nullopt;
  for (;;) {
    std::string entry;
    if (!line(entry)) return std::nullopt;
    if (entry == kJournalEnd) return at == text.size() ? std::optional(files) : std::nullopt;
    const size_t space = entry.find(' ');
    if (space == std::string::npos || space == 0 || space > 12) return std::nullopt;
    size_t size = 0;
    for (size_t i = 0; i < space; ++i) {
      if (entry[i] < '0' || entry[i] > '9') return std::nullopt;
      size = size * 10 + static_cast<size_t>(entry[i] - '0');
    }
    std::string name = entry.substr(space + 1);
    if (!PlainName(name) || size > text.size() - at || text.size() - at - size < 1 || text[at + size] != '\n')
      return std::nullopt;
    files.emplace_back(std::move(name), text.substr(at, size));
    at += size + 1;
  }
}

// The commit itself; the files' locks are held. Empty on success, else why it failed.
std::string CommitLocked(const std::vector<Entry*>& set) {
  // An earlier commit's marker goes, and its files are flushed, before this one starts.
  LateWork::Get().Drain();
  const fs::path dir = set.front()->file.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);

  if (set.size() == 1) {  // its rename is the commit
    Entry* e = set[0];
    const fs::path tmp = NewOf(e->file);
    if (std::string why = WriteDurably(tmp, e->bytes); !why.empty()) return why;
    const int old = Hold(e->file);
    if (::rename(tmp.c_str(), e->file.c_str()) != 0) {
      const int err = errno;
      CloseAll({old});
      ::unlink(tmp.c_str());
      return "renaming " + tmp.filename().string() + ": " + Errno(err);
    }
    const int err = SyncFolder(dir);
    LateWork::Get().Add([old] { CloseAll({old}); });
    // In place but not known to be durable: not reported as saved, so the next pause writes it again.
    return err ? "flushing the folder: " + Errno(err) : std::string();
  }

  // The marker holds every file's bytes: once its rename is on disk the new
  // set is the folder's, whatever happens to the files after.
  const fs::path marker = dir / kMarker;
  fs::path markerTmp = marker;
  markerTmp += ".tmp";
  {
    const std::string journal = JournalOf(set);
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
    if (std::string why = WriteDurably(markerTmp, bytes); !why.empty()) return "writing the commit marker: " + why;
  }
  if (::rename(markerTmp.c_str(), marker.c_str()) != 0) {
    const int err = errno;
    ::unlink(markerTmp.c_str());
    return "writing the commit marker: " + Errno(err);
  }
  if (const int err = SyncFolder(dir)) {
    // Not known to be durable: undone, so the old set stands.
    ::unlink(marker.c_str());
    return "flushing the folder: " + Errno(err);
  }

  // Committed. Each file is written over in place, unflushed (or replaced, when
  // it cannot be); the marker stays until they are flushed, so a cut here is
  // finished from it by the next start.
  std::vector<int> fresh, old;
  std::string late;
  for (Entry* e : set) {
    if (const int fd = WriteInPlace(e->file, e->bytes); fd >= 0) {
      fresh.push_back(fd);
      continue;
    }
    const fs::path tmp = NewOf(e->file);
    int err = 0;
    const int fd = WriteFresh(tmp, e->bytes, err);
    if (fd < 0) {
      late = "writing " + tmp.filename().string() + ": " + Errno(err);
      break;
    }
    old.push_back(Hold(e->file));
    if (::rename(tmp.c_str(), e->file.c_str()) != 0) {
      late = "renaming " + tmp.filename().string() + ": " + Errno(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      break;
    }
    fresh.push_back(fd);
  }
  if (!late.empty()) {
    // The marker is left for the next commit (which writes the set again) or start.
    LateWork::Get().Add([fresh, old] {
      CloseAll(fresh);
      CloseAll(old);
    });
    return "putting the committed files in place: " + late;
  }
  // Kept for the case the flushes fail: the set is then written again with the next commit.
  auto kept = std::make_shared<std::vector<std::pair<std::string, std::vector<uint8_t>>>>();
  for (Entry* e : set) kept->emplace_back(e->file.string(), e->bytes);
  LateWork::Get().Add([fresh, old, dir, marker, kept] {
#ifdef __linux__
    for (int fd : fresh) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    int err = 0;
    for (int fd : fresh)
      if (::fsync(fd) != 0 && !err) err = errno;
    CloseAll(fresh);
    if (!err) err = SyncFolder(dir);
    if (!err) {
      ::unlink(marker.c_str());
      err = SyncFolder(dir);
    }
    if (err) {
      Log().error("save: flushing the committed files failed ({}); they are written again with the next pause",
                  Errno(err));
      for (auto& [path, bytes] : *kept) KeepUnsaved(path, std::move(bytes));
    }
    CloseAll(old);
  });
  return {};
}

void Commit(std::vector<Entry> entries, bool withRetries) {
  auto& st = State();
  if (withRetries) {
    std::lock_guard guard(st.mutex);
    for (const auto& item : st.unsaved) {
      const fs::path file = item.first;
      const bool staged = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.file == file; });
      if (!staged) entries.push_back({file, item.second, {}, true});
    }
  }
  if (entries.empty()) return;

  // One commit per folder (the game keeps all of its files in one).
  std::map<fs::path, std::vector<Entry*>> byFolder;
  for (auto& e : entries) byFolder[e.file.parent_path()].push_back(&e);

  std::vector<std::pair<Entry*, bool>> results;
  for (auto& [dir, set] : byFolder) {
    std::sort(set.begin(), set.end(), [](Entry* a, Entry* b) { return a->file < b->file; });
    std::vector<std::unique_lock<std::recursive_mutex>> locks;
    for (Entry* e : set) locks.push_back(LockFile(e->file));
    // A retried file written alone meanwhile is not put back to its older bytes.
    {
      std::lock_guard guard(st.mutex);
      std::erase_if(set, [&](Entry* e) {
        if (!e->retry) return false;
        const auto it = st.unsaved.find(e->file.string());
        return it == st.unsaved.end() || it->second != e->bytes;
      });
    }
    if (set.empty()) continue;
    const std::string why = CommitLocked(set);
    {
      std::lock_guard guard(st.mutex);
      for (Entry* e : set) {
        if (why.empty()) st.unsaved.erase(e->file.string());
        else st.unsaved[e->file.string()] = e->bytes;
      }
    }
    if (!why.empty()) {
      std::string names;
      for (Entry* e : set) names += (names.empty() ? "" : ", ") + e->file.filename().string();
      Log().error("save: committing {} failed ({}); the previous files are kept and written again at the next pause",
                  names, why);
    }
    for (Entry* e : set) results.emplace_back(e, why.empty());
  }
  for (auto& [e, landed] : results)
    for (auto& d : e->done)
      if (d) d(landed);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

}  // namespace

Batch::Batch() {
  if (depth++ == 0) open = new std::vector<Entry>();
}

Batch::~Batch() {
  if (--depth != 0) return;
  std::unique_ptr<std::vector<Entry>> entries(open);
  open = nullptr;
  try {
    Commit(std::move(*entries), true);
  } catch (const std::exception& e) {
    Log().error("save: the commit stopped: {}", e.what());
  }
}

bool InBatch() { return open != nullptr; }

bool Stage(const fs::path& file, std::span<const uint8_t> bytes, Done done) {
  if (open) {
    for (auto& e : *open) {
      if (e.file != file) continue;
      e.bytes.assign(bytes.begin(), bytes.end());
      if (done) e.done.push_back(std::move(done));
      return true;
    }
    Entry e{file, std::vector<uint8_t>(bytes.begin(), bytes.end()), {}};
    if (done) e.done.push_back(std::move(done));
    open->push_back(std::move(e));
    return true;
  }
  bool landed = false;
  std::vector<Entry> one;
  one.push_back({file, std::vector<uint8_t>(bytes.begin(), bytes.end()), {}});
  one.back().done.push_back([&](bool ok) { landed = ok; });
  if (done) one.back().done.push_back(std::move(done));
  Commit(std::move(one), false);
  return landed;
}

namespace {

// The names of a marker that lists them (its ".new" files hold the set), or
// nothing when it is not one of ours.
std::optional<std::vector<std::string>> ParseListed(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> names;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (!PlainName(line)) return std::nullopt;
    names.push_back(line);
  }
  return names;
}

void FinishListed(const fs::path& dir, const std::vector<std::string>& names) {
  int moved = 0;
  for (const auto& name : names) {
    const fs::path file = dir / name;
    const fs::path tmp = NewOf(file);
    if (::rename(tmp.c_str(), file.c_str()) == 0) ++moved;
    else if (errno != ENOENT)
      Log().error("save: finishing the last commit: {} could not be moved into place: {}", tmp.string(), Errno(errno));
  }
  SyncFolder(dir);
  Log().warn("save: the last pause was cut short after its commit; {} of its {} files moved into place now", moved,
             names.size());
}

// Every file of a marker holding the set's bytes is written again from it. False when it could not be.
bool FinishJournal(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) {
    const fs::path file = dir / name;
    const fs::path tmp = NewOf(file);
    std::string why = WriteDurably(tmp, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (why.empty() && ::rename(tmp.c_str(), file.c_str()) != 0) why = "renaming: " + Errno(errno);
    if (!why.empty()) {
      ::unlink(tmp.c_str());
      Log().error("save: finishing the last commit: {} could not be put in place ({}); the marker is kept", name, why);
      // Read as the game's unsaved values and written with the next commit, as a failed commit's are.
      for (const auto& [n, b] : files) KeepUnsaved((dir / n).string(), std::vector<uint8_t>(b.begin(), b.end()));
      return false;
    }
  }
  if (SyncFolder(dir) != 0) return false;
  Log().warn("save: the last pause was cut short after its commit; its {} files are put in place now", files.size());
  return true;
}

}  // namespace

void Recover(const fs::path& dir) {
  LateWork::Get().Drain();
  const fs::path marker = dir / kMarker;
  std::error_code ec;
  fs::remove(fs::path(marker).concat(".tmp"), ec);
  if (fs::exists(marker, ec)) {
    std::ifstream in(marker, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ours = false, done = true;
    if (auto files = ParseJournal(text)) {
      ours = true;
      done = FinishJournal(dir, *files);
    } else if (text.starts_with(std::string(kMarkerHeader) + "\n")) {
      if (auto names = ParseListed(text)) {
        ours = true;
        FinishListed(dir, *names);
      }
    }
    if (!ours)
      Log().error("save: the commit marker in {} is not one of ours; it and the new files are dropped", dir.string());
    if (done) {
      ::unlink(marker.c_str());
      SyncFolder(dir);
    }
  }
  // New files without a marker belong to a commit that never landed.
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    const std::string name = item.path().filename().string();
    if (name.size() <= std::strlen(kNewSuffix) || !name.ends_with(kNewSuffix)) continue;
    if (::unlink(item.path().c_str()) == 0)
      Log().warn("save: dropped {}, left by a pause that did not finish", name);
  }
}

std::optional<fs::path> SetAside(const fs::path& file, bool copy, std::string& err) {
  auto aside = [&](int i) {
    fs::path p = file;
    p += ".damaged";
    if (i > 0) p += "." + std::to_string(i);
    return p;
  };
  std::error_code ec;
  if (copy && SameBytes(file, aside(0))) return aside(0);  // this very file is already kept
  fs::remove(aside(kDamagedKept - 1), ec);  // never a whole tree: what stands there unexpectedly stays
  for (int i = kDamagedKept - 2; i >= 0; --i) {
    if (!fs::exists(fs::symlink_status(aside(i), ec))) continue;
    fs::rename(aside(i), aside(i + 1), ec);
  }
  const fs::path to = aside(0);
  ec.clear();
  if (copy) fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec);
  else fs::rename(file, to, ec);
  if (ec) {
    err = ec.message();
    return std::nullopt;
  }
  return to;
}

std::optional<std::vector<uint8_t>> StagedNow(const fs::path& file) {
  if (!open) return std::nullopt;
  for (const auto& e : *open)
    if (e.file == file) return e.bytes;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> Unsaved(const fs::path& file) {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  const auto it = st.unsaved.find(file.string());
  if (it == st.unsaved.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> UnsavedFiles() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  std::vector<std::string> names;
  for (const auto& [path, bytes] : st.unsaved) names.push_back(fs::path(path).filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Failing() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  return !st.unsaved.empty();
}

void Reset() {
  auto& st = State();
  std::lock_guard guard(st.mutex);
  st.unsaved.clear();
}

std::unique_lock<std::recursive_mutex> LockFile(const fs::path& file) {
  auto& st = State();
  std::recursive_mutex* m;
  {
    std::lock_guard guard(st.mutex);
    auto& slot = st.locks[file.string()];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::recursive_mutex>(*m);
}

void FinishLateWork() { LateWork::Get().Drain(); }

void SetWriteFault(int error) { writeFault.store(error); }
int WriteFault() { return writeFault.load(); }

}  // namespace engine::files
