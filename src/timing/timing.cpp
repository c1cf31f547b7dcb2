#include "timing/timing.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: no calibration, and waits take no time.
void calibrateDelay(Player&) {}
void waitDelta(Player&) {}
void speedKey(Player&, int) {}
void tempoFromEvent(Player&, std::int32_t) {}

}  // namespace kelvoran
