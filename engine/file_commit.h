#pragma once
// Files of one folder that are replaced together: after a kill or a power cut
// at any instant the folder holds either every old file or every new one.
//
//   {
//     engine::files::Batch batch;        // opened around a pause
//     engine::files::Stage(path, bytes); // any number of files, any callers
//   }                                    // the outermost close commits them
//
// A commit of several files first makes the marker "save.commit" durable: it
// holds every file's name and new bytes, written as "save.commit.tmp", flushed,
// renamed and the folder flushed. That is the commit. The files are then
// written over in place (or replaced by a fresh "<file>.new" renamed over them,
// where they cannot be), unflushed, and the commit returns. A thread of its own
// then flushes them and removes the marker; the next commit waits for that
// first. A start (Recover) that finds the marker writes every file again from
// it; ".new" files without a marker are dropped. A commit of one file needs no
// marker: its ".new" file is flushed and renamed over it, and that is the
// commit. (A marker that only lists names, whose ".new" files hold the bytes,
// is what earlier versions left; a start finishes it by the renames.)
//
// A file whose commit did not land is remembered with the bytes it was meant to
// hold: it is committed again with the next commit (unless it is staged anew),
// and readers can take those bytes instead of the older file (Unsaved).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::files {

inline constexpr const char* kMarker = "save.commit";
inline constexpr const char* kNewSuffix = ".new";

// Called once the commit a file was staged into has ended: true when it landed.
using Done = std::function<void(bool landed)>;

// Open on the calling thread while it lives; nested ones join the outermost,
// whose end commits everything staged in it.
class Batch {
 public:
  Batch();
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};
bool InBatch();

// Into the open batch, or, with none open, committed alone at once (the return
// value is then the outcome; within a batch it is true). A later staging of the
// same file in one batch replaces the earlier.
bool Stage(const std::filesystem::path& file, std::span<const uint8_t> bytes, Done done = {});
inline bool Stage(const std::filesystem::path& file, const std::string& text, Done done = {}) {
  return Stage(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), std::move(done));
}

// Finishes or drops what a commit cut short left in the folder. Run before
// anything in it is read.
void Recover(const std::filesystem::path& dir);

// The bytes staged for a file in this thread's open batch: what a reader within
// the same pause must see.
std::optional<std::vector<uint8_t>> StagedNow(const std::filesystem::path& file);
// The bytes a file was meant to hold when its last commit failed.
std::optional<std::vector<uint8_t>> Unsaved(const std::filesystem::path& file);
// Files whose last commit failed, by name, sorted.
std::vector<std::string> UnsavedFiles();
// Some file is unsaved: progress cannot be saved (until a commit lands).
bool Failing();
// Forgets unsaved files (a new game in the same process).
void Reset();

// A damaged file kept for inspection: moved (or copied) to "<file>.damaged"
// after the earlier copies step back (".damaged.1" … ".damaged.4"; the oldest
// goes). The copy's path, or nothing with err set.
inline constexpr int kDamagedKept = 5;
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, bool copy, std::string& err);

// One lock per file, for everyone who reads or writes it; a commit holds the
// locks of all its files. Recursive: a holder may stage the same file.
std::unique_lock<std::recursive_mutex> LockFile(const std::filesystem::path& file);

// Waits until what earlier commits left to their own thread is done: their
// files flushed, their markers removed, the files they replaced freed.
void FinishLateWork();

// Tests and the headless `disk` command: while set, every write of a new file
// fails with this error number (ENOSPC: a full disk); 0 writes normally.
void SetWriteFault(int error);
int WriteFault();

}  // namespace engine::files
