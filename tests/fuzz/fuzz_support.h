// What the fuzz targets share: a scratch directory made once per process. Their fake platform
// services are the tests' (support/fakes.h).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/fakes.h"

namespace kelvoran::test {

// A new directory under the temporary directory (TMPDIR); the process ends on failure.
inline std::filesystem::path makeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) abort();
  return pattern;
}

}  // namespace kelvoran::test
