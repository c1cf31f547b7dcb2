#include "platform/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/program_end.h"
#include "platform/file_owner.h"

namespace kelvoran {
namespace {

// The private folders are named ".kelvoran-PID-XXXXXX", so that a later run can tell whether
// the process that made one is still there.
constexpr std::string_view folderPrefix = ".kelvoran-";
constexpr std::size_t uniqueLength = 6;  // the XXXXXX of mkdtemp
constexpr const char* renderName = "render";
constexpr std::size_t copyChunk = 64 * 1024;

std::string shown(const std::filesystem::path& path) {
  return path == standardOutputName ? std::string("standard output") : path.string();
}

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + shown(path) + ": " + std::strerror(error);
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// NAME.partial.EXT beside the file; a NAME too long for that is cut (at a character's start,
// so that a UTF-8 name stays one), keeping the extension.
std::filesystem::path partialName(const std::filesystem::path& file) {
  constexpr std::size_t longestName = NAME_MAX;
  constexpr std::string_view mark = ".partial";
  std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  const std::size_t room = longestName > mark.size() + extension.size() ? longestName - mark.size() - extension.size() : 0;
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  const std::string name = stem + std::string(mark) + extension;
  return file.has_parent_path() ? file.parent_path() / name : std::filesystem::path(name);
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


// A folder everyone may write in, with the sticky bit (/tmp): there a link or a FIFO of
// another user is a trap, unless it belongs to the folder's owner.
void refuseIfShared(const std::filesystem::path& node, const struct stat& info, const char* what) {
  struct stat folder {};
  if (::stat(folderOf(node).c_str(), &folder) != 0) return;
  const bool shared = (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) != 0;
  if (!shared || info.st_uid == ::geteuid() || info.st_uid == folder.st_uid) return;
  fatal(node.string() + " is " + what + " of " + userName(info.st_uid) +
        " in a folder everyone may write in; not used");
}

// The path with every link in it followed, each only where refuseIfShared allows it; `hops`
// counts the links followed.
std::filesystem::path followLinks(const std::filesystem::path& path, int& hops) {
  constexpr int mostLinks = 40;  // as the kernel's own limit
  std::filesystem::path resolved = path.root_path();
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    const std::filesystem::path next = resolved / part;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = next;
      continue;
    }
    refuseIfShared(next, info, "a link");
    if (++hops > mostLinks) fatal(path.string() + ": too many links");
    std::error_code error;
    const std::filesystem::path named = std::filesystem::read_symlink(next, error);
    if (error) fatal("cannot read the link " + next.string() + ": " + error.message());
    resolved = followLinks(named.is_absolute() ? named : resolved / named, hops);
  }
  return resolved;
}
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

OutputTarget decideTarget(const std::filesystem::path& target) {
  OutputTarget decided{target, target, OutputTarget::Kind::Replace, false, false, 0, 0};
  if (target == standardOutputName) {
    decided.kind = OutputTarget::Kind::StandardOutput;
    return decided;
  }
  if (target.empty()) fatal("an output file needs a name");
  int hops = 0;
  decided.path = followLinks(std::filesystem::absolute(target), hops);
  decided.followed = hops > 0;
  if (!decided.followed) decided.path = target;
  const std::filesystem::path& path = decided.path;
  struct stat info {};
  decided.existed = ::lstat(path.c_str(), &info) == 0;
  if (!decided.existed && errno != ENOENT) fatal(failure("cannot write", target, errno));
  if (!decided.existed) return decided;
  decided.device = info.st_dev;
  decided.inode = info.st_ino;
  if (S_ISDIR(info.st_mode)) fatal(shown(target) + " is a folder");
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode)) {
    fatal(shown(target) + " is neither a file, a FIFO nor a device");
  }
  if (S_ISFIFO(info.st_mode)) refuseIfShared(path, info, "a FIFO");
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fatal(failure("cannot write", target, errno));
  if (!S_ISREG(info.st_mode)) decided.kind = OutputTarget::Kind::InPlace;
  return decided;
}

OutputFile::OutputFile(const std::filesystem::path& target) : OutputFile(decideTarget(target)) {}

OutputFile::OutputFile(OutputTarget decided) : decided_(std::move(decided)) {
  if (decided_.kind == Kind::StandardOutput) fd_ = STDOUT_FILENO;
  if (decided_.kind == Kind::InPlace) {
    // Opened now, while it is the node that was found: a FIFO waits here for its reader.
    fd_ = ::open(decided_.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fatal(failure("cannot write", decided_.target, errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_dev != decided_.device || info.st_ino != decided_.inode) {
      ::close(fd_);
      fatal(shown(decided_.target) + " was replaced while it was opened; nothing written");
    }
  }
  // An output written in place needs its scratch files somewhere: the temporary folder.
  std::filesystem::path besideFolder;
  if (decided_.kind == Kind::Replace) besideFolder = folderOf(decided_.path);
  std::error_code error;
  if (besideFolder.empty()) besideFolder = std::filesystem::temp_directory_path(error);
  if (error) besideFolder = "/tmp";
  removeStaleScratchFolders(besideFolder);
  std::string pattern = (besideFolder / (std::string(folderPrefix) + std::to_string(::getpid()) + "-" +
                                         std::string(uniqueLength, 'X')))
                            .string();
  if (::mkdtemp(pattern.data()) == nullptr) fatal(failure("cannot write", decided_.target, errno));
  folder_ = pattern;
  renderFile_ = folder_ / renderName;
}

OutputFile::~OutputFile() {
  if (fd_ > STDERR_FILENO) ::close(fd_);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

int OutputFile::streamDescriptor() const { return fd_; }

std::filesystem::path OutputFile::placeFor(Completion completion) const {
  const std::filesystem::path& path = decided_.path;
  if (decided_.kind != Kind::Replace || completion == Completion::Whole) return path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return path;
  return partialName(path);
}

std::string OutputFile::shownPlace(Completion completion) const {
  const bool beside = completion == Completion::Partial && partialGoesBeside();
  const std::filesystem::path& named = decided_.followed ? decided_.path : decided_.target;
  if (!beside) return decided_.followed ? named.string() : shown(named);
  return partialName(named).string();
}

bool OutputFile::partialGoesBeside() const {
  return committed_ ? placedBeside_ : placeFor(Completion::Partial) != decided_.path;
}

bool OutputFile::stillAsDecided() const {
  struct stat info {};
  if (::lstat(decided_.path.c_str(), &info) != 0) return !decided_.existed && errno == ENOENT;
  return decided_.existed && info.st_dev == decided_.device && info.st_ino == decided_.inode;
}

std::string OutputFile::commit(Completion completion) {
  if (committed_) return {};
  committed_ = true;
  committedAs_ = completion;
  if (decided_.kind != Kind::Replace) return copyInPlace();
  std::filesystem::path place = placeFor(completion);
  if (!stillAsDecided()) {
    // Another node took the name while the song rendered: it is replaced by nobody's render,
    // and the render waits beside it.
    place = partialName(decided_.path);
    placedBeside_ = true;
    std::string failure = renameInto(place);
    if (!failure.empty()) return failure;
    return shown(decided_.path) + " was changed by someone else while rendering; the render is " + place.string();
  }
  placedBeside_ = place != decided_.path;
  return renameInto(place);
}

std::string OutputFile::renameInto(const std::filesystem::path& place) const {
  // rename replaces whatever is at the name without opening it: a link itself, never what it
  // names; a FIFO, without a write into it.
  if (std::rename(renderFile_.c_str(), place.c_str()) != 0) return failure("cannot write", place, errno);
  return {};
}

std::string OutputFile::copyInPlace() const {
  struct stat info {};
  if (::lstat(renderFile_.c_str(), &info) != 0) return {};  // it went there as it was rendered
  const std::filesystem::path& place = decided_.path;
  bool readFailed = false;
  const int error = copyFileInto(renderFile_, fd_, readFailed);
  if (error == 0) return {};
  if (error == EPIPE) return {};  // the reader had enough: not a failure of this run
  if (readFailed) return failure("cannot read the render of", decided_.target, error);
  return failure("cannot write", place, error);
}

}  // namespace kelvoran
