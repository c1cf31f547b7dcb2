#include "devices/mpu401.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: there is no MIDI output to write to.
void mpuStartUp(Player&) {}
void mpuNoteOff(Player&, int, int, int) {}
void mpuNoteOn(Player&, int, int, int) {}
void mpuProgramChange(Player&, int, int) {}
void mpuAllNotesOff(Player&) {}
void mpuSystemReset(Player&) {}

}  // namespace kelvoran
