#include "platform/byte_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/program_end.h"

namespace kelvoran {
namespace {

[[noreturn]] void fileFailure(const char* what, const std::filesystem::path& path, int error) {
  fatal(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

ByteReader::ByteReader(ByteReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      bytes_(std::move(other.bytes_)),
      path_(std::move(other.path_)),
      exhausted_(other.exhausted_),
      size_(other.size_) {}

ByteReader& ByteReader::operator=(ByteReader&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    bytes_ = std::move(other.bytes_);
    path_ = std::move(other.path_);
    exhausted_ = other.exhausted_;
    size_ = other.size_;
  }
  return *this;
}

ByteReader::~ByteReader() { close(); }

bool ByteReader::open(const std::filesystem::path& path) {
  close();
  path_ = path;
  exhausted_ = false;
  file_ = std::fopen(path.c_str(), "rb");
  size_ = 0;
  if (file_ == nullptr) return false;
  struct stat info {};
  if (::fstat(::fileno(file_), &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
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

std::uint64_t ByteReader::position() const {
  if (file_ == nullptr) return 0;
  const long at = std::ftell(file_);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

void ByteReader::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  bytes_.reset();
}

void ByteReader::failIfError() {
  if (file_ != nullptr && std::ferror(file_)) fileFailure("cannot read", path_, errno);
}

int ByteReader::next() {
  const int c = file_ != nullptr ? std::getc(file_) : EOF;
  if (c == EOF) {
    failIfError();
    exhausted_ = true;
    return -1;
  }
  return c;
}

std::size_t ByteReader::read(std::uint8_t* out, std::size_t count) {
  const std::size_t got = file_ != nullptr ? std::fread(out, 1, count, file_) : 0;
  if (got < count) {
    failIfError();
    exhausted_ = true;
  }
  return got;
}

ByteWriter::ByteWriter(ByteWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      written_(other.written_) {}

ByteWriter& ByteWriter::operator=(ByteWriter&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    written_ = other.written_;
  }
  return *this;
}

ByteWriter::~ByteWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void ByteWriter::open(const std::filesystem::path& path, Mode mode) {
  if (file_ != nullptr) close();
  path_ = path;
  written_ = 0;
  file_ = std::fopen(path.c_str(), mode == Mode::Create ? "wb" : "ab");
  if (file_ == nullptr) fileFailure("cannot create", path, errno);
}

void ByteWriter::write(const void* data, std::size_t count) {
  if (file_ == nullptr) fatal("writing " + path_.string() + " after it was closed");
  if (count > 0 && std::fwrite(data, 1, count, file_) != count) {
    fileFailure("cannot write", path_, errno);
  }
  written_ += count;
}

void ByteWriter::close() {
  if (file_ == nullptr) return;
  std::FILE* file = std::exchange(file_, nullptr);
  const bool flushed = std::fflush(file) == 0;
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) fileFailure("cannot write", path_, flushed ? errno : error);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  ByteReader reader;
  if (!reader.open(path)) return std::nullopt;
  std::string content;
  std::uint8_t chunk[65536];
  while (!reader.exhausted()) {
    const std::size_t got = reader.read(chunk, sizeof chunk);
    content.append(reinterpret_cast<const char*>(chunk), got);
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
  std::filesystem::remove(path, error);
  if (error) fatal("cannot delete " + path.string() + ": " + error.message());
}

}  // namespace kelvoran
