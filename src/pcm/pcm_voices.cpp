#include "pcm/pcm_voices.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: notes claim no synthesizer voice.
void pcmNoteOn(Player&, int, int, int) {}
void pcmNoteOff(Player&, int, int) {}

}  // namespace kelvoran
