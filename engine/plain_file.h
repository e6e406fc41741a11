#pragma once
// Files at names a player can put anything behind (settings, the store's ledger,
// screenshots): opened without blocking, since a FIFO in a file's place would
// wait for a writer or a reader for ever, and used only when they are plain files.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include <sys/types.h>
#include <span>
#include <string>

namespace engine {

struct PlainFileRead {
  enum class Status { Read, Missing, NotAFile, Failed };
  Status status = Status::Missing;
  std::string text;  // the whole file when Read
  std::string why;   // NotAFile: "a FIFO", "a folder", …; Failed: the system's reason or the size
};

// What a file's mode says it is, for messages: "a FIFO", "a folder", "a device", …
const char* FileKind(mode_t mode);

// Reads the whole file, up to maxBytes (a larger one fails).
PlainFileRead ReadPlainFile(const std::filesystem::path& path, size_t maxBytes);

// Writes bytes as the whole of a plain file, made when missing. Nothing else at
// the name is opened for writing or changed. False with why when it was not
// written whole; a part-written file is removed.
bool WritePlainFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& why);

}  // namespace engine
