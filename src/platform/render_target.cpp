#include "platform/render_target.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/program_end.h"

namespace kelvoran {
namespace {

// Every scratch file a run may make under the prefix; the render itself is ".part".
constexpr const char* scratchNames[] = {"TEMP.WAV", "Text.TMP", "tts.wav", "part"};

std::filesystem::path withSuffix(const std::filesystem::path& prefix, const char* suffix) {
  return prefix.string() + "." + suffix;
}

}  // namespace

RenderTarget::RenderTarget(std::filesystem::path output) : output_(std::move(output)) {
  const std::filesystem::path directory =
      output_.has_parent_path() ? output_.parent_path() : std::filesystem::path(".");
  // The prefix is a file of its own, made by mkstemp, so no other run can take it.
  std::string pattern = (directory / ("." + output_.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) fatal("cannot create a file beside " + output_.string() + ": " + std::strerror(errno));
  ::close(fd);
  prefix_ = pattern;
}

RenderTarget::~RenderTarget() {
  std::error_code ignored;
  for (const char* name : scratchNames) std::filesystem::remove(withSuffix(prefix_, name), ignored);
  std::filesystem::remove(prefix_, ignored);
}

std::filesystem::path RenderTarget::renderFile() const { return withSuffix(prefix_, "part"); }

std::string RenderTarget::commit() {
  const std::filesystem::path written = renderFile();
  if (std::rename(written.c_str(), output_.c_str()) != 0) {
    return "cannot rename " + written.string() + " to " + output_.string() + ": " +
           std::strerror(errno);
  }
  return {};
}

}  // namespace kelvoran
