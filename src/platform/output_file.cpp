#include "platform/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/program_end.h"

namespace kelvoran {
namespace {

// The private folders are named ".kelvoran-PID-XXXXXX", so that a later run can tell whether
// the process that made one is still there.
constexpr std::string_view folderPrefix = ".kelvoran-";
constexpr std::size_t uniqueLength = 6;  // the XXXXXX of mkdtemp
constexpr const char* renderName = "render";
constexpr std::size_t copyChunk = 64 * 1024;

std::string shown(const std::filesystem::path& path) {
  return path == OutputFile::standardOutputName ? std::string("standard output") : path.string();
}

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + shown(path) + ": " + std::strerror(error);
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// NAME.partial.EXT beside the file.
std::filesystem::path partialName(const std::filesystem::path& file) {
  std::filesystem::path name = file.stem();
  name += ".partial";
  name += file.extension();
  return file.has_parent_path() ? file.parent_path() / name : name;
}

bool writeAll(int fd, const char* data, std::size_t count, int& error) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the whole file into the descriptor; 0, or the errno of what failed (a read failure
// is told apart by `readFailed`).
int copyFileInto(const std::filesystem::path& from, int to, bool& readFailed) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  readFailed = true;
  if (in < 0) return errno;
  char buffer[copyChunk];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    if (!writeAll(to, buffer, static_cast<std::size_t>(got), error)) {
      readFailed = false;
      break;
    }
  }
  ::close(in);
  return error;
}

// The process id in a private folder's name, or 0 when the name is not one of ours.
pid_t folderProcess(const std::string& name) {
  if (name.compare(0, folderPrefix.size(), folderPrefix) != 0) return 0;
  const char* first = name.data() + folderPrefix.size();
  const char* last = name.data() + name.size();
  long pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || end == first || *end != '-') return 0;
  if (static_cast<std::size_t>(last - end - 1) != uniqueLength) return 0;
  return static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void removeStaleScratchFolders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const pid_t pid = folderProcess(entry.path().filename().string());
    if (pid <= 0 || pid == ::getpid()) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (info.st_uid != ::geteuid() || !processIsGone(pid)) continue;
    std::filesystem::remove_all(entry.path(), error);  // never follows a link inside
  }
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)), path_(target_) {
  std::filesystem::path besideFolder;
  if (target_ == standardOutputName) {
    kind_ = Kind::StandardOutput;
  } else {
    if (target_.empty()) fatal("an output file needs a name");
    struct stat info {};
    // A link is followed to what it names: a regular file there is replaced, the link stays.
    if (::lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path_.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      path_ = std::filesystem::canonical(path_);
    }
    const bool exists = ::stat(path_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) fatal(failure("cannot write", target_, errno));
    if (exists && S_ISDIR(info.st_mode)) fatal(shown(target_) + " is a folder");
    if (exists && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
      fatal(failure("cannot write", target_, errno));
    }
    kind_ = !exists || S_ISREG(info.st_mode) ? Kind::Replace : Kind::InPlace;
    if (kind_ == Kind::Replace) besideFolder = folderOf(path_);
  }
  // An output written in place needs its scratch files somewhere: the temporary folder.
  std::error_code error;
  if (besideFolder.empty()) besideFolder = std::filesystem::temp_directory_path(error);
  if (error) besideFolder = "/tmp";
  removeStaleScratchFolders(besideFolder);
  std::string pattern = (besideFolder / (std::string(folderPrefix) + std::to_string(::getpid()) + "-" +
                                         std::string(uniqueLength, 'X')))
                            .string();
  if (::mkdtemp(pattern.data()) == nullptr) fatal(failure("cannot write", target_, errno));
  folder_ = pattern;
  renderFile_ = folder_ / renderName;
}

OutputFile::~OutputFile() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path OutputFile::placeFor(Completion completion) const {
  if (kind_ != Kind::Replace || completion == Completion::Whole) return path_;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) return path_;
  return partialName(path_);
}

std::string OutputFile::shownPlace(Completion completion) const {
  const bool beside = completion == Completion::Partial && partialGoesBeside();
  const bool followed = path_ != target_;  // a link, followed: the file it names is shown
  if (!beside) return followed ? path_.string() : shown(target_);
  return (followed ? partialName(path_) : partialName(target_)).string();
}

bool OutputFile::partialGoesBeside() const {
  return committed_ ? placedBeside_ : placeFor(Completion::Partial) != path_;
}

std::string OutputFile::commit(Completion completion) {
  if (committed_) return {};
  const std::filesystem::path place = placeFor(completion);
  placedBeside_ = place != path_;
  committed_ = true;
  if (kind_ != Kind::Replace) return copyInPlace(place);
  struct stat info {};
  if (::lstat(place.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return shown(place) + " is a folder";
    // A node made there while the song rendered is written into, not replaced.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return copyInPlace(place);
  }
  return renameInto(place);
}

std::string OutputFile::renameInto(const std::filesystem::path& place) const {
  if (std::rename(renderFile_.c_str(), place.c_str()) != 0) return failure("cannot write", place, errno);
  return {};
}

std::string OutputFile::copyInPlace(const std::filesystem::path& place) const {
  int fd = STDOUT_FILENO;
  if (kind_ != Kind::StandardOutput) {
    fd = ::open(place.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure("cannot write", place, errno);
    struct stat info {};
    // Written in place without truncation, it must still be a device or a FIFO.
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return shown(place) + " was replaced by a file while rendering; nothing written";
    }
  }
  bool readFailed = false;
  int error = copyFileInto(renderFile_, fd, readFailed);
  if (fd != STDOUT_FILENO && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return {};
  if (readFailed) return failure("cannot read the render of", target_, error);
  return failure("cannot write", place, error);
}

}  // namespace kelvoran
