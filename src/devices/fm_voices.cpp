#include "devices/fm_voices.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: notes reach no device.
void deviceNoteOn(Player&, int, int, int) {}
void fmNoteOff(Player&, int, int) {}
void fmKeyOff(Player&, int) {}

}  // namespace kelvoran
