#include "devices/audio_device.h"

namespace kelvoran {

bool AudioDevice::waitsInRealTime() const { return !stream_.isCapture(); }

void AudioDevice::passSeconds(double seconds) {
  if (stream_.isCapture()) rendered_ += seconds;
  if (!passOnAudioClock(seconds)) OutputDevice::passSeconds(seconds);
}

bool AudioDevice::passOnAudioClock(double seconds) {
  const std::int64_t frames = stream_.advance(seconds);
  framesPassed(frames);
  const std::optional<std::int64_t> left = stream_.catchUp(sound(), pacing_);
  if (!left) return false;
  noteUnwaitedShare(pacing_.timing, frames > 0 ? static_cast<double>(*left) / static_cast<double>(frames) : 0);
  return true;
}

std::optional<double> AudioDevice::renderedSeconds() const {
  if (!stream_.isCapture()) return std::nullopt;
  return rendered_;
}

std::optional<SoundCapacity> AudioDevice::renderCapacity() const {
  return stream_.capacity();
}

}  // namespace kelvoran
