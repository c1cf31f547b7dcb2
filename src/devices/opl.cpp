#include "devices/opl.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: there is no FM chip to write to.
void oplWrite0(Player&, int, int) {}
void oplWrite1(Player&, int, int) {}
void oplReset(Player&) {}
void oplInitFmMode(Player&) {}

}  // namespace kelvoran
