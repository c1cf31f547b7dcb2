#include "devices/audio_device.h"

#include "shell/player.h"

namespace kelvoran {

bool AudioDevice::waitsInRealTime() const { return !player_.services.audio->isCapture(); }

void AudioDevice::passSeconds(double seconds) {
  if (player_.services.audio->isCapture()) rendered_ += seconds;
  if (!passOnAudioClock(seconds)) OutputDevice::passSeconds(seconds);
}

std::optional<double> AudioDevice::renderedSeconds() const {
  if (!player_.services.audio->isCapture()) return std::nullopt;
  return rendered_;
}

std::optional<SoundCapacity> AudioDevice::renderCapacity() const {
  return player_.services.audio->capacity();
}

}  // namespace kelvoran
