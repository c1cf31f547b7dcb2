// What the fuzz targets share: a scratch directory made once per process, and fake platform
// services for a player that works in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/services.h"
#include "support/fakes.h"

namespace kelvoran::test {

// A new directory under the temporary directory (TMPDIR); the process ends on failure.
inline std::filesystem::path makeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) abort();
  return pattern;
}

// The fakes of one run; services() hands them out for a player in the given directory.
struct FuzzPlatform {
  ScriptedKeyboard keyboard;
  FakeClock clock;
  RecordingView view;
  MapEnvironment environment;

  Services services(const std::filesystem::path& workDir) {
    Services s;
    s.keyboard = &keyboard;
    s.clock = &clock;
    s.view = &view;
    s.environment = &environment;
    s.workDir = workDir;
    return s;
  }
};

}  // namespace kelvoran::test
