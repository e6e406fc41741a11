#pragma once
// The record files written in a folder while it watches: written over in place
// or replaced by a fresh file, as a pause's commit does either. For tests and
// the bench, which count what a pass wrote.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/file_commit.h"

class WatchWrites {
 public:
  explicit WatchWrites(const std::filesystem::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, dir.c_str(), IN_MODIFY | IN_MOVED_TO);
  }
  ~WatchWrites() { ::close(fd_); }
  WatchWrites(const WatchWrites&) = delete;
  WatchWrites& operator=(const WatchWrites&) = delete;

  // The names (without ".dat") written so far, once the commits' late work is done.
  std::set<std::string> Written() {
    engine::files::FinishLateWork();
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(at);
        const std::filesystem::path name = ev->len ? ev->name : "";
        if (name.extension() == ".dat") names_.insert(name.stem());
        at += sizeof(inotify_event) + ev->len;
      }
    return names_;
  }

 private:
  int fd_;
  std::set<std::string> names_;
};
