#include "devices/output_device.h"

#include "devices/fm_voices.h"
#include "shell/player.h"
#include "shell/keys.h"
#include "timing/timing.h"

namespace kelvoran {

void OutputDevice::noteOn(int channel, int /*note*/, int velocity) {
  setChannelLevel(player_.fm, channel, velocity);
}

void OutputDevice::passDelta(float deltaTicks) {
  if (const auto seconds = takeWait(player_.timing, player_.midi.division, deltaTicks)) {
    passSeconds(*seconds);
  }
}

void OutputDevice::passSeconds(double seconds) {
  waitOnClock(player_.timing, player_.services, player_.console, seconds,
              [this] { pausePlayback(player_); });
}

// Quirk: the chip's voices are keyed off in every mode, as its registers are reset in every
// mode; only the FM output makes them heard.
void OutputDevice::endOfTrack() { fmKeyOff(player_, -1); }

std::string OutputDevice::renderedFileName() const {
  const OutputFile* output = player_.services.output;
  return output != nullptr ? output->shownPlace(OutputFile::Completion::Partial) : "";
}


}  // namespace kelvoran
