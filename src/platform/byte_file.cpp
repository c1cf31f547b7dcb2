/*
 * Reads and writes files with every failure turned into a fatal error, except a reader's failed
 * open, which is returned. A ByteReader draws from a stdio stream or straight from a view of the
 * caller's bytes, and both paths count what they deliver against one limit. A ByteWriter owns its
 * stream and can hand the finished file to a ByteReader through a duplicated descriptor. Opening a
 * reader closes what it had open and lifts its limit, so limitTo has to come after the opening
 * call.
 */
#include "platform/byte_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/program_end.h"

namespace kelvoran {
namespace {

[[noreturn]] void fileFailure(const char* what, const std::string& name, int error) {
  fatal(std::string(what) + " " + name + ": " + std::strerror(error));
}

std::FILE* openAppending(const std::filesystem::path& path) {
  // Without O_CREAT a missing file fails here instead of being made, and O_NOFOLLOW makes a link
  // as the last part of the path fail too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "ab");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

// The source gives up file_ and viewing_, so it reads as not open and the stream is closed once.
// Moving bytes_ moves only the pointer: the string stays at its address, which an fmemopen stream
// in file_ still reads from.
ByteReader::ByteReader(ByteReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      bytes_(std::move(other.bytes_)),
      path_(std::move(other.path_)),
      exhausted_(other.exhausted_),
      size_(other.size_),
      limit_(other.limit_),
      limitText_(other.limitText_),
      consumed_(other.consumed_),
      viewing_(std::exchange(other.viewing_, false)),
      view_(other.view_),
      viewAt_(other.viewAt_) {}

ByteReader& ByteReader::operator=(ByteReader&& other) noexcept {
  if (this != &other) {
    // Closing comes first because it ends the old stream while the buffer in bytes_ still exists;
    // it also resets the limit and count, which are then taken from the other reader.
    close();
    file_ = std::exchange(other.file_, nullptr);
    bytes_ = std::move(other.bytes_);
    path_ = std::move(other.path_);
    exhausted_ = other.exhausted_;
    size_ = other.size_;
    limit_ = other.limit_;
    limitText_ = other.limitText_;
    consumed_ = other.consumed_;
    viewing_ = std::exchange(other.viewing_, false);
    view_ = other.view_;
    viewAt_ = other.viewAt_;
  }
  return *this;
}

ByteReader::~ByteReader() { close(); }

bool ByteReader::open(const std::filesystem::path& path, Links links) {
  close();
  path_ = path;
  exhausted_ = false;
  if (links == Links::Follow) {
    file_ = std::fopen(path.c_str(), "rb");
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    file_ = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && file_ == nullptr) ::close(fd);
  }
  size_ = 0;
  if (file_ == nullptr) return false;
  // For a pipe or device st_size does not tell how much will come, so size() is a hint there and
  // the limits are enforced on the bytes read.
  struct stat info {};
  if (::fstat(::fileno(file_), &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Ownership passes at the call: the descriptor is closed even when no stream can be made for it.
void ByteReader::adopt(int fd, const std::filesystem::path& name) {
  close();
  path_ = name;
  exhausted_ = false;
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    ::close(fd);
    fatal("cannot read " + name.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  size_ = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void ByteReader::openBytes(const std::filesystem::path& name, std::string bytes) {
  close();
  path_ = name;
  exhausted_ = false;
  bytes_ = std::make_unique<std::string>(std::move(bytes));
  size_ = bytes_->size();
  // fmemopen refuses an empty buffer; an empty file reads as a reader that is not open.
  if (!bytes_->empty()) file_ = ::fmemopen(bytes_->data(), bytes_->size(), "rb");
  if (file_ == nullptr && !bytes_->empty()) fatal("cannot read " + name.string() + " from memory");
}

void ByteReader::openView(const std::filesystem::path& name, std::string_view bytes) {
  close();
  path_ = name;
  exhausted_ = false;
  size_ = bytes.size();
  // An empty view still counts as open, unlike empty bytes given to openBytes; both deliver no
  // byte.
  viewing_ = true;
  view_ = bytes;
  viewAt_ = 0;
}

bool ByteReader::seek(std::uint64_t position) {
  if (viewing_) {
    // The end itself is a valid position: in a 10-byte view seek(10) succeeds and the next read
    // finds the end, while seek(11) returns false and changes nothing.
    if (position > view_.size()) return false;
    viewAt_ = static_cast<std::size_t>(position);
  } else if (file_ == nullptr || std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    return false;
  }
  // What is read again counts once against the limit.
  consumed_ = position;
  exhausted_ = false;
  return true;
}

std::uint64_t ByteReader::position() const {
  if (viewing_) return viewAt_;
  if (file_ == nullptr) return 0;
  const long at = std::ftell(file_);
  // ftell fails on a pipe, which then reports position 0 however much was read.
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

void ByteReader::close() {
  // The stream goes before bytes_, since an in-memory stream points into that string.
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  bytes_.reset();
  viewing_ = false;
  limit_ = UINT64_MAX;
  consumed_ = 0;
}

void ByteReader::failIfError() {
  // A short read can mean the end or an error, and only ferror tells them apart. Callers ask
  // straight after the read, before errno can change.
  if (file_ != nullptr && std::ferror(file_)) fileFailure("cannot read", path_.string(), errno);
}

void ByteReader::limitTo(InputLimit limit) {
  limit_ = limit.bytes;
  limitText_ = limit.text;
  consumed_ = 0;
}

void ByteReader::countRead(std::size_t bytes) {
  consumed_ += bytes;
  // Exactly the limit is allowed: with 65536 bytes, the read that delivers byte 65537 is the one
  // that fails.
  if (consumed_ > limit_) refuseLargerThan(path_, InputLimit{limit_, limitText_});
}

int ByteReader::next() {
  if (viewing_) {
    if (viewAt_ >= view_.size()) {
      exhausted_ = true;
      return -1;
    }
    countRead(1);
    // The cast keeps a byte of FFh at 255; as a signed char it would come back as -1 and look like
    // the end.
    return static_cast<unsigned char>(view_[viewAt_++]);
  }
  const int c = file_ != nullptr ? std::getc(file_) : EOF;
  if (c == EOF) {
    failIfError();
    exhausted_ = true;
    return -1;
  }
  countRead(1);
  return c;
}

std::size_t ByteReader::read(std::uint8_t* out, std::size_t count) {
  if (viewing_) {
    const std::size_t got = std::min(count, view_.size() - viewAt_);
    view_.copy(reinterpret_cast<char*>(out), got, viewAt_);
    viewAt_ += got;
    // Asking for exactly the bytes that are left does not mark the end; the next read, which gets
    // none, does.
    if (got < count) exhausted_ = true;
    countRead(got);
    return got;
  }
  const std::size_t got = file_ != nullptr ? std::fread(out, 1, count, file_) : 0;
  if (got < count) {
    failIfError();
    exhausted_ = true;
  }
  countRead(got);
  return got;
}

ByteWriter::ByteWriter(ByteWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      shownName_(std::move(other.shownName_)),
      written_(other.written_) {}

ByteWriter& ByteWriter::operator=(ByteWriter&& other) noexcept {
  if (this != &other) {
    // An assignment drops the old file without checking its last flush, as the destructor does, so
    // close() has to be called first where that result matters.
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    shownName_ = std::move(other.shownName_);
    written_ = other.written_;
  }
  return *this;
}

ByteWriter::~ByteWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

std::FILE* createNewFile(const std::filesystem::path& path, mode_t mode) {
  // A missing file is fine. A directory is let through as well, because the exclusive open below
  // then fails and sets errno for the caller.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    // close may change errno, which callers use for their message.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

void ByteWriter::open(const std::filesystem::path& path, Mode mode, std::string shownName) {
  if (file_ != nullptr) close();
  path_ = path;
  shownName_ = std::move(shownName);
  written_ = 0;
  if (mode == Mode::Append) {
    file_ = openAppending(path);
  } else {
    // The umask still applies: with 022, 0666 becomes 0644, while 0600 stays as it is.
    file_ = createNewFile(path, mode == Mode::Private ? 0600 : 0666);
  }
  if (file_ == nullptr) fileFailure("cannot create", shown(), errno);
}

void ByteWriter::openDescriptor(int fd, std::string shownName) {
  if (file_ != nullptr) close();
  path_.clear();
  shownName_ = std::move(shownName);
  written_ = 0;
  // The writer closes only its duplicate, so the caller's descriptor stays open and remains the
  // caller's to close.
  const int copy = ::dup(fd);
  file_ = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
  if (file_ == nullptr) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    fileFailure("cannot write", shown(), error);
  }
}

void ByteWriter::write(const void* data, std::size_t count) {
  if (file_ == nullptr) fatal("writing " + shown() + " after it was closed");
  // fwrite may only fill the buffer, so a full disk can first show in a later write or in close().
  if (count > 0 && std::fwrite(data, 1, count, file_) != count) writeFailure(shown(), errno);
  written_ += count;
}

void ByteWriter::overwriteStart(const std::string& bytes) {
  if (file_ == nullptr) fatal("writing " + shown() + " after it was closed");
  // Buffered bytes go out first, so that none still waiting can land on top of the new start.
  // pwrite leaves the file offset alone, so later writes go on where they were, and written_ does
  // not count these bytes.
  if (std::fflush(file_) != 0) writeFailure(shown(), errno);
  const ssize_t put = ::pwrite(::fileno(file_), bytes.data(), bytes.size(), 0);
  if (put != static_cast<ssize_t>(bytes.size())) writeFailure(shown(), put < 0 ? errno : EIO);
}

void ByteWriter::close() {
  if (file_ == nullptr) return;
  // file_ is cleared before anything can fail, so an error thrown from here leaves the destructor
  // nothing to close again.
  std::FILE* file = std::exchange(file_, nullptr);
  const bool flushed = std::fflush(file) == 0;
  // fclose may overwrite errno, so the flush's error is kept; it is the one reported when both
  // fail.
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) writeFailure(shown(), flushed ? errno : error);
}

void writeFailure(const std::string& name, int error) {
  if (error == EPIPE) endProgram(ExitStatus::Signalled + SIGPIPE);
  fileFailure("cannot write", name, error);
}

ByteReader ByteWriter::closeForReading() {
  if (file_ == nullptr) fatal("reading " + shown() + " after it was closed");
  // The duplicate is taken before close() and keeps the same open file alive. It needs a
  // descriptor opened for reading too, which createNewFile gives and openAppending does not.
  const int fd = ::dup(::fileno(file_));
  if (fd < 0) fileFailure("cannot read", shown(), errno);
  try {
    close();
  } catch (const FatalError&) {
    ::close(fd);
    throw;
  }
  // Duplicates share one offset, which writing left at the end of the data.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    fileFailure("cannot read", shown(), error);
  }
  ByteReader reader;
  reader.adopt(fd, shown());
  return reader;
}

void refuseLargerThan(const std::filesystem::path& path, InputLimit limit) {
  fatal(path.lexically_normal().string() + " is larger than " + limit.text);
}

bool isPlainFile(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, and a missing or unreadable name gives another type,
  // so errors come out as false.
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, InputLimit limit,
                                         ByteReader::Links links) {
  ByteReader reader;
  if (!reader.open(path, links)) return std::nullopt;
  // This refuses a regular file before reading it; a pipe gets past and is caught in the loop.
  if (reader.size() > limit.bytes) refuseLargerThan(path, limit);
  std::string content;
  content.reserve(reader.size());  // a regular file's length: read without regrowing
  std::uint8_t chunk[65536];
  while (!reader.exhausted()) {
    // One byte past the limit is enough to know.
    const std::uint64_t room = limit.bytes + 1 - content.size();
    // With a limit of 65536, the first round asks for 65536 bytes and the second for 1. If that
    // byte arrives the file is refused; if not, the reader is exhausted and the content is exactly
    // at the limit.
    const std::size_t got = reader.read(chunk, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof chunk)));
    content.append(reinterpret_cast<const char*>(chunk), got);
    if (content.size() > limit.bytes) refuseLargerThan(path, limit);
  }
  return content;
}

std::uintmax_t fileLength(const std::filesystem::path& path) {
  std::error_code error;
  const auto length = std::filesystem::file_size(path, error);
  if (error) fatal("cannot examine " + path.string() + ": " + error.message());
  return length;
}

void deleteFile(const std::filesystem::path& path) {
  std::error_code error;
  // remove reports a missing file by returning false without an error, so that case passes
  // quietly.
  std::filesystem::remove(path, error);
  if (error) fatal("cannot delete " + path.string() + ": " + error.message());
}

}  // namespace kelvoran
