/*
 * Each step of a write leaves its errno in one variable and only the first failure is kept, so
 * cleanup and the thrown message happen in one place at the end.
 */
#include "bank/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bank/bank_source.h"

namespace kelvoran {
namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& path, int error) {
  throw BankError(path.string() + ": cannot be written: " + std::strerror(error));
}

// Writes all bytes to the descriptor; the errno of a failure, else 0.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO stands in and the loop cannot spin forever.
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void writeFileWhole(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  std::string temporary =
      (directory / ("." + path.filename().string() + ".partial-XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) cannotWrite(path, errno);
  int error = writeAll(fd, bytes);
  // mkstemp creates the file readable by its owner alone, and the rename would carry that mode
  // over to the target.
  if (::fchmod(fd, 0644) != 0 && error == 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    cannotWrite(path, error);
  }
}

}  // namespace kelvoran
