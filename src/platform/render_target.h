// The file a render is asked for (-o): written under a unique scratch name in the same
// directory and renamed into place only when complete, so renders can run side by side in one
// directory and no reader ever sees half a file. Every scratch file of the run is named under
// the same unique prefix and removed on every way out.
#pragma once

#include <filesystem>
#include <string>

namespace kelvoran {

class RenderTarget {
 public:
  // Reserves the unique prefix in the output's directory; a directory where nothing can be
  // created is a run-time failure (FatalError).
  explicit RenderTarget(std::filesystem::path output);
  ~RenderTarget();  // removes every scratch file, and the render when it was not committed
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // The prefix of the scratch files and the name the render is written under.
  const std::filesystem::path& prefix() const { return prefix_; }
  std::filesystem::path renderFile() const;

  // Renames the written render into place: an empty text, or what failed. Nothing to rename
  // (nothing was written) is a failure too.
  std::string commit();

 private:
  std::filesystem::path output_;
  std::filesystem::path prefix_;
};

}  // namespace kelvoran
