#include "devices/audio_device.h"

#include "platform/keyboard.h"
#include "platform/services.h"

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

void AudioDevice::prepareRender(const RenderPlan& plan) {
  if (!stream_.isCapture()) return;
  // A speed key scales every wait after it; under -g a moving pitch passes time in steps,
  // whose sum of seconds may round to another frame; a loop plays again. Each leaves the
  // length unknown.
  const std::optional<AudioPacing> pacing = audioPacing();
  const bool known = pacing && !plan.loops && !plan.generalMidi && !pacing_.services.keyboard->canGiveKeys();
  stream_.expectFrames(known ? renderedAudioFrames(plan.song, *pacing) : std::nullopt);
}

std::optional<double> AudioDevice::renderedSeconds() const {
  if (!stream_.isCapture()) return std::nullopt;
  return rendered_;
}

std::optional<SoundCapacity> AudioDevice::renderCapacity() const {
  return stream_.capacity();
}

}  // namespace kelvoran
