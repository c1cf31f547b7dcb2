#include "pcm/wave_files.h"

#include "shell/player.h"

namespace kelvoran {

void createRawSampleFile(Player& player) {
  player.wave.rawSampleFile.open(player.workFile(rawSampleFileName), ByteWriter::Mode::Create);
}

// Not built yet: nothing is rendered, so there is nothing to write.
void flushSampleBuffer(Player&) {}
void finishWaveFile(Player&) {}

}  // namespace kelvoran
