#include "engine/file_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace engine::files {
namespace {

constexpr const char* kMarkerHeader = "tarvelle commit 1";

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
  ::unlink(path.c_str());  // whatever stands in the way, a FIFO even, is ours to replace
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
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

// Flushes and closes every fd, the first in this thread and the others in threads of their own;
// 0 or the first error.
int SyncAndClose(const std::vector<int>& fds) {
  std::vector<int> errs(fds.size(), 0);
  auto one = [&](size_t i) {
    if (::fsync(fds[i]) != 0) errs[i] = errno;
    if (::close(fds[i]) != 0 && errs[i] == 0) errs[i] = errno;
  };
  std::vector<std::thread> threads;
  threads.reserve(fds.size());
  for (size_t i = 1; i < fds.size(); ++i) {
    try {
      threads.emplace_back(one, i);
    } catch (const std::system_error&) {
      one(i);  // no thread to be had: flushed here instead
    }
  }
  if (!fds.empty()) one(0);
  for (auto& t : threads) t.join();
  for (int e : errs)
    if (e) return e;
  return 0;
}

// The commit itself; the files' locks are held. Empty on success, else why it failed.
std::string CommitLocked(const std::vector<Entry*>& set) {
  const fs::path dir = set.front()->file.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);

  std::vector<int> fds;
  std::vector<fs::path> written;
  auto dropNew = [&] {
    for (const auto& p : written) ::unlink(p.c_str());
  };
  for (Entry* e : set) {
    int err = 0;
    const fs::path tmp = NewOf(e->file);
    const int fd = WriteFresh(tmp, e->bytes, err);
    if (fd < 0) {
      for (int f : fds) ::close(f);
      dropNew();
      return "writing " + tmp.filename().string() + ": " + Errno(err);
    }
    fds.push_back(fd);
    written.push_back(tmp);
  }
  if (const int err = SyncAndClose(fds)) {
    dropNew();
    return "flushing the new files: " + Errno(err);
  }

  if (set.size() == 1) {
    if (::rename(written[0].c_str(), set[0]->file.c_str()) != 0) {
      const int err = errno;
      dropNew();
      return "renaming " + written[0].filename().string() + ": " + Errno(err);
    }
    SyncFolder(dir);
    return {};
  }

  // The marker: once its rename is on disk the new set is the folder's.
  std::string list = std::string(kMarkerHeader) + "\n";
  for (Entry* e : set) list += e->file.filename().string() + "\n";
  const fs::path marker = dir / kMarker;
  fs::path markerTmp = marker;
  markerTmp += ".tmp";
  int err = 0;
  const int mfd = WriteFresh(markerTmp, std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()), err);
  if (mfd < 0 || (err = SyncAndClose({mfd})) != 0 || (::rename(markerTmp.c_str(), marker.c_str()) != 0 && (err = errno))) {
    ::unlink(markerTmp.c_str());
    dropNew();
    return "writing the commit marker: " + Errno(err);
  }
  if ((err = SyncFolder(dir)) != 0) {
    // Not known to be durable: undone, so the old set stands.
    ::unlink(marker.c_str());
    dropNew();
    return "flushing the folder: " + Errno(err);
  }
  // Committed. A rename that fails now is finished by the next start.
  std::string late;
  for (size_t i = 0; i < set.size(); ++i)
    if (::rename(written[i].c_str(), set[i]->file.c_str()) != 0 && late.empty())
      late = written[i].filename().string() + ": " + Errno(errno);
  if (!late.empty()) {
    Log().error("save: the commit landed but moving {} into place failed; the next start finishes it", late);
    return {};
  }
  ::unlink(marker.c_str());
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

void Recover(const fs::path& dir) {
  const fs::path marker = dir / kMarker;
  std::error_code ec;
  fs::remove(fs::path(marker).concat(".tmp"), ec);
  if (fs::exists(marker, ec)) {
    std::ifstream in(marker);
    std::string line;
    std::vector<std::string> names;
    bool whole = std::getline(in, line) && line == kMarkerHeader;
    while (whole && std::getline(in, line)) {
      if (line.empty()) continue;
      if (!PlainName(line)) {
        whole = false;
        break;
      }
      names.push_back(line);
    }
    if (!whole) {
      Log().error("save: the commit marker in {} is not one of ours; it and the new files are dropped", dir.string());
    } else {
      int moved = 0;
      for (const auto& name : names) {
        const fs::path file = dir / name;
        const fs::path tmp = NewOf(file);
        if (::rename(tmp.c_str(), file.c_str()) == 0) ++moved;
        else if (errno != ENOENT)
          Log().error("save: finishing the last commit: {} could not be moved into place: {}", tmp.string(),
                      Errno(errno));
      }
      SyncFolder(dir);
      Log().warn("save: the last pause was cut short after its commit; {} of its {} files moved into place now", moved,
                 names.size());
    }
    ::unlink(marker.c_str());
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

void SetWriteFault(int error) { writeFault.store(error); }
int WriteFault() { return writeFault.load(); }

}  // namespace engine::files
