// The real clock of the process.
#pragma once

#include "platform/clock.h"

namespace kelvoran {

struct SystemClock : Clock {
  double now() override;
  void sleepUntil(double deadline) override;
};

}  // namespace kelvoran
