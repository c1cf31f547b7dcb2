// The platform services a player runs on. main() passes the real ones; tests pass fakes.
#pragma once

#include <filesystem>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/mpu_port.h"
#include "platform/screen_view.h"

namespace kelvoran {

struct Services {
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  ScreenView* view = nullptr;
  const Environment* environment = nullptr;
  MpuPort* mpu = nullptr;  // nullptr: no interface
  // The working directory: where KELVORAN.CFG, INSTDATA.FMI and the wave files are.
  std::filesystem::path workDir = ".";
  // Where an installed kelvoran keeps its data; empty for none.
  std::filesystem::path installedDataDir;
};

}  // namespace kelvoran
