/*
 * Drains a descriptor to its end on the first request, then hands out the kept bytes, or repeats
 * the kept failure, on every later one.
 */
#include "platform/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/program_end.h"

namespace kelvoran {
namespace {

class ProcessStandardInput : public StandardInput {
 public:
  explicit ProcessStandardInput(int fd) : fd_(fd) {}

  std::string readAll(InputLimit limit, std::string_view signature) override {
    // Only the first call's limit and signature count; later calls ignore theirs.
    if (!read_) read_ = readOnce(limit, signature);
    if (!problem_.empty()) fatal(problem_);
    return *read_;
  }

 private:
  // The first call reads; a failure is kept, so a list that comes back to "-" fails the same.
  std::string readOnce(InputLimit limit, std::string_view signature) {
    std::string content;
    if (::isatty(fd_) != 0) {
      problem_ = std::string(standardInputName) + " is a terminal; give kelvoran - a song through a pipe or <";
      return content;
    }
    std::uint64_t total = 0;
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        problem_ = std::string("cannot read ") + standardInputName + ": " + std::strerror(errno);
        return content;
      }
      if (got == 0) return content;
      total += static_cast<std::uint64_t>(got);
      // Bytes that were dropped count too, and an input of exactly limit.bytes passes.
      if (total > limit.bytes) {
        problem_ = std::string(standardInputName) + " is larger than " + limit.text;
        return {};
      }
      // This looks only at bytes kept by earlier reads: with a 4-byte signature, reads of 2 and
      // 100 bytes both stay, and a third is dropped if the first 4 differ.
      const bool refused = content.size() >= signature.size() && content.compare(0, signature.size(), signature) != 0;
      if (!refused) content.append(chunk, static_cast<std::size_t>(got));
    }
  }

  int fd_;
  // Set after a failed read as well, so problem_ has to be checked before these bytes are used.
  std::optional<std::string> read_;
  std::string problem_;
};

}  // namespace

std::unique_ptr<StandardInput> makeProcessStandardInput(int fd) {
  return std::make_unique<ProcessStandardInput>(fd);
}

}  // namespace kelvoran
