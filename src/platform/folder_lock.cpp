#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/program_end.h"

namespace kelvoran {
namespace {

constexpr int mostTries = 100;  // each lost only to a run that removed the file just then
constexpr auto waitStep = std::chrono::milliseconds(50);

[[noreturn]] void lockFailure(const std::filesystem::path& path, int error) {
  fatal("cannot lock " + path.string() + ": " + std::strerror(error));
}

// The lock file of another user may be read but not written; a FIFO is never waited on.
int openLockFile(const std::filesystem::path& path) {
  constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | flags, 0644);
  if (fd < 0) lockFailure(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fatal(path.string() + " is not a lock file; another render may be using this folder");
  }
  return fd;
}

// The process the lock file names, as its holder wrote it; empty when it names none.
std::string holderOf(int fd) {
  char text[24] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  long pid = 0;
  if (got <= 0 || std::from_chars(text, text + got, pid).ec != std::errc() || pid <= 0) return {};
  return std::to_string(pid);
}

bool sameNode(int fd, const std::filesystem::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Waits for the lock; false when told to stop first.
bool waitFor(int fd, const std::function<bool()>& stopped) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (stopped()) return false;
    std::this_thread::sleep_for(waitStep);
  }
  return true;
}

}  // namespace

void FolderLock::take(const std::filesystem::path& lockFile, bool wait, const std::function<bool()>& stopped) {
  for (int tries = 0; tries < mostTries; ++tries) {
    const int fd = openLockFile(lockFile);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) {
        ::close(fd);
        lockFailure(lockFile, error);
      }
      if (!wait) {
        // The holder writes its number right after it took the lock.
        std::string pid = holderOf(fd);
        for (int look = 0; pid.empty() && look < 20; ++look) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          pid = holderOf(fd);
        }
        ::close(fd);
        fatal("another kelvoran" + (pid.empty() ? std::string() : " (pid " + pid + ")") +
              " is rendering in this folder (--wait waits for it)");
      }
      if (!waitFor(fd, stopped)) {
        ::close(fd);
        fatal("stopped while waiting for another kelvoran rendering in this folder");
      }
    }
    // The run that held it may have removed the file: then the lock is on a file no one else
    // will find, and the one at the name is taken anew.
    if (!sameNode(fd, lockFile)) {
      ::close(fd);
      continue;
    }
    // Its holder is named in it for the runs that find it locked, in a file of our own only.
    struct stat info {};
    const std::string pid = std::to_string(::getpid());
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::ftruncate(fd, 0) == 0) {
      (void)::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    path_ = lockFile;
    return;
  }
  fatal("cannot lock " + lockFile.string() + ": it keeps being replaced");
}

FolderLock::~FolderLock() {
  if (fd_ < 0) return;
  // Removed while still held, so that no run takes the lock of a file about to go.
  if (sameNode(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace kelvoran
