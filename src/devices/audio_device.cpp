#include "devices/audio_device.h"

namespace kelvoran {

bool AudioDevice::waitsInRealTime() const { return !audio_.isCapture(); }

void AudioDevice::passSeconds(double seconds) {
  if (audio_.isCapture()) rendered_ += seconds;
  if (!passOnAudioClock(seconds)) OutputDevice::passSeconds(seconds);
}

bool AudioDevice::passOnAudioClock(double seconds) {
  const std::int64_t frames = advanceAudioClock(clock_, seconds);
  framesPassed(frames);
  return playAudio(pacing_.services, pacing_.console, frames, pacing_.pause);
}

std::optional<double> AudioDevice::renderedSeconds() const {
  if (!audio_.isCapture()) return std::nullopt;
  return rendered_;
}

std::optional<SoundCapacity> AudioDevice::renderCapacity() const {
  return audio_.capacity();
}

}  // namespace kelvoran
