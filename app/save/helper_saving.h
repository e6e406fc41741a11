#pragma once
// One file per save record: "<name>.dat" in the data folder, holding one
// document (see app/save/document.h for how a record describes it).
//
//   HelperSaving::SetDataDir(dir);               // once, at start
//   HelperSaving::Save(record, "SaveNewC");      // whole-file replace
//   SaveNewC loaded;
//   if (HelperSaving::Load(loaded, "SaveNewC")) { ... }  // false: none usable
//
// Writes go through engine/file_commit.h: within a pause every record's file
// lands in one commit, or none does; a lone write is committed at once. A
// record whose commit failed reads back the values it meant to write, not the
// older file, until a commit lands. Writers of one file (the online identity
// is also written from a network thread) take turns. A file that cannot be
// read as a document, or that is not a regular file (a folder, a FIFO), is
// moved aside to "<name>.dat.damaged" (earlier copies step back to
// ".damaged.1" and on) and Load reports false, as for a missing file; a file
// some of whose values could not be read is copied there and the rest read.
// If a file cannot be moved, later
// writes to that name are refused so the file stays for inspection. A file that
// cannot be opened at all (no right to read it) is not damaged: it stays, its
// writes are refused too, and TryLoad reports NoAccess so the record keeps its
// live values instead of starting fresh. A read also removes the temp file a
// cut write left behind.
//
// A write of the bytes the file held when the game last wrote or read it is
// left out (reported as written) once the file is read back and still holds
// them, so a pause only flushes the records that changed. Changing the data
// folder or a failed write forgets what the files held.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/save/document.h"

namespace save {

// NoAccess: the file is there but could not be opened; keep the live values.
enum class LoadResult { Loaded, Missing, Damaged, NoAccess };

// Larger files are not something a record writes.
inline constexpr size_t kMaxFileSize = 16u * 1024u * 1024u;

namespace detail {
// field: set to the first value that could not go into its member (the rest read).
using DecodeFn = std::function<bool(std::span<const uint8_t>, std::string& why, std::string& field)>;
bool WriteRecordFile(std::string_view name, std::span<const uint8_t> bytes);
// While a capture is open on this thread, writes land in it instead of files
// (the state dump shows what a pause would write without writing it).
using Capture = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
void BeginCapture(Capture* into);
void EndCapture();
LoadResult ReadRecordFile(std::string_view name, const DecodeFn& decode);
}  // namespace detail

}  // namespace save

class HelperSaving {
 public:
  static void SetDataDir(const std::filesystem::path& dir);
  static std::filesystem::path GetDataDir();
  // While one is open, every write goes to disk even when the file already
  // holds its bytes (a pass as it was before unchanged files were left out).
  struct WriteEveryFile {
    WriteEveryFile();
    ~WriteEveryFile();
    WriteEveryFile(const WriteEveryFile&) = delete;
    WriteEveryFile& operator=(const WriteEveryFile&) = delete;
  };

  // filePath = data folder / (nameSave + ".dat"); true when that file exists.
  // A name that could leave the folder is refused (false, empty path).
  static bool GetPathSave(std::string_view nameSave, std::filesystem::path& filePath);

  // Writes the record's document; false (logged) when it could not be written,
  // in which case the previous file is untouched. True without a write when the
  // file already holds these bytes (see above).
  template <save::Record T>
  static bool Save(const T& dataSave, std::string_view nameSave) {
    const std::vector<uint8_t> bytes = save::Encode(dataSave);
    return save::detail::WriteRecordFile(nameSave, bytes);
  }

  // Reads the file into a freshly made record and assigns it to dataSave.
  // False when there is no usable file; dataSave is then left as it was.
  template <save::Record T>
  static bool Load(T& dataSave, std::string_view nameSave) {
    return TryLoad(dataSave, nameSave) == save::LoadResult::Loaded;
  }

  template <save::Record T>
  static save::LoadResult TryLoad(T& dataSave, std::string_view nameSave) {
    return save::detail::ReadRecordFile(
        nameSave, [&](std::span<const uint8_t> bytes, std::string& why, std::string& field) {
          T fresh{};
          save::ReadContext ctx(nameSave);
          if (!save::Decode(bytes, fresh, ctx, why)) return false;
          field = ctx.FirstSkipped();
          dataSave = std::move(fresh);
          return true;
        });
  }
};

namespace Core {

// The same operations and format, kept apart for the characters' component save.
struct HelperComponentSave {
  static bool GetPathSave(std::string_view nameSave, std::filesystem::path& filePath) {
    return HelperSaving::GetPathSave(nameSave, filePath);
  }
  template <save::Record T>
  static bool Save(const T& dataSave, std::string_view nameSave) {
    return HelperSaving::Save(dataSave, nameSave);
  }
  template <save::Record T>
  static bool Load(T& dataSave, std::string_view nameSave) {
    return HelperSaving::Load(dataSave, nameSave);
  }
  template <save::Record T>
  static save::LoadResult TryLoad(T& dataSave, std::string_view nameSave) {
    return HelperSaving::TryLoad(dataSave, nameSave);
  }
};

}  // namespace Core
