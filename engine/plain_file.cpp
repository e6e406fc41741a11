/*
 * Reads and writes whole files while refusing folders, FIFOs, sockets and devices. Both directions
 * open the path without blocking, check the type on the open descriptor, and only then move data
 * in a loop that copes with interrupted and partial transfers. Failures come back as a reason in
 * words, and partial text is never returned.
 */
#include "engine/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

namespace {

std::string Errno(int err) { return std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // The close's own result: a write the system could not finish may show only here.
  int Close() {
    const int r = ::close(fd_);
    // Keeps the destructor from closing the number again, which might by then belong to another
    // open file.
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

}  // namespace

PlainFileRead ReadPlainFile(const std::filesystem::path& path, size_t maxBytes) {
  PlainFileRead r;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here. O_NOCTTY keeps a
  // terminal from becoming the process's controlling one.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // Saved at once, because the stat below can overwrite errno.
    const int err = errno;
    struct stat st {};
    if (err == ENOENT) {
      r.status = PlainFileRead::Status::Missing;
    } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      r.status = PlainFileRead::Status::NotAFile;  // a socket, which no open reaches
      r.why = FileKind(st.st_mode);
    } else {
      r.status = PlainFileRead::Status::Failed;
      r.why = Errno(err);
    }
    return r;
  }
  struct stat st {};
  // Asking the descriptor instead of the path describes the very file that was opened, even if the
  // name has since been replaced.
  if (::fstat(fd.get(), &st) != 0) {
    r.status = PlainFileRead::Status::Failed;
    r.why = Errno(errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.status = PlainFileRead::Status::NotAFile;
    r.why = FileKind(st.st_mode);
    return r;
  }
  // Failed stands until the end of the file is reached, so the early returns in the loop need only
  // give a reason.
  r.status = PlainFileRead::Status::Failed;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.why = Errno(errno);
      r.text.clear();
      return r;
    }
    if (n == 0) break;
    // Checked before appending, so the text never outgrows the limit. With a limit of 10, a file
    // of 10 bytes is read and one of 11 is refused.
    if (r.text.size() + static_cast<size_t>(n) > maxBytes) {
      r.why = "larger than " + std::to_string(maxBytes) + " bytes";
      r.text.clear();
      return r;
    }
    r.text.append(buf, static_cast<size_t>(n));
  }
  r.status = PlainFileRead::Status::Read;
  return r;
}

bool WritePlainFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& why) {
  // No O_TRUNC: whatever is at the name is looked at before anything of it changes.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
  if (fd.get() < 0) {
    const int err = errno;
    struct stat st {};
    // A FIFO with no reader refuses a non-blocking open (ENXIO); say what it is.
    why = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? FileKind(st.st_mode) : Errno(err);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = Errno(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = FileKind(st.st_mode);
    return false;
  }
  // Old contents are cut only now that the target is known to be a regular file.
  bool ok = ::ftruncate(fd.get(), 0) == 0;
  if (!ok) why = Errno(errno);
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = Errno(errno);
      ok = false;
    } else {
      // A write may take only part of the data; the next one continues after it.
      done += static_cast<size_t>(n);
    }
  }
  // An earlier error keeps its own reason, as the close result is reported only if everything
  // before it succeeded.
  if (fd.Close() != 0 && ok) {
    why = Errno(errno);
    ok = false;
  }
  // A failure from the truncation onwards removes the name, so a half-written file is not left to
  // be read as a whole one.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace engine
