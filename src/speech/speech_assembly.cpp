#include "speech/speech_assembly.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: lyrics are not spoken.
void assembleSpeech(Player&) {}
int nextSpeechByte(Player&) { return -1; }

}  // namespace kelvoran
