/*
 * Turns seconds of playback into frames owed to the output, then hands them over in slices. For
 * each wait advance runs first and adds to due_, and catchUp then drains it.
 */
#include "devices/audio_stream.h"

#include <algorithm>
#include <utility>

#include "devices/pacer.h"
#include "platform/keyboard.h"
#include "platform/screen_view.h"
#include "platform/services.h"

namespace kelvoran {
namespace {

// The output is pulled this much at a time, so that the screen follows a long wait.
constexpr std::int64_t sliceFrames = AudioOutput::sampleRate / 30;

}  // namespace

bool AudioStream::open(std::string heardAs) {
  output_.setHeardAs(std::move(heardAs));
  return output_.open();
}

std::int64_t AudioStream::advance(double seconds) {
  const std::int64_t frames = advanceAudioClock(clock_, seconds);
  due_ += frames;
  return frames;
}

std::optional<std::int64_t> AudioStream::catchUp(AudioSource& sound, const Pacing& pacing) {
  const Services& services = pacing.services;
  // With no output open the debt is dropped, or it would all play at once after a later open.
  if (!output_.isOpen()) {
    due_ = 0;
    return std::nullopt;
  }
  for (;;) {
    services.view->show(pacing.console);
    if (due_ <= 0 || waitInterrupted(*services.keyboard)) break;
    if (services.keyboard->takeWaitingSpace()) {
      pacing.pause();
      continue;
    }
    const std::int64_t slice = std::min(due_, sliceFrames);
    output_.play(sound, slice);
    due_ -= slice;
  }
  // Clearing due_ keeps frames cut off by a key press out of the next wait.
  return std::max<std::int64_t>(std::exchange(due_, 0), 0);
}

}  // namespace kelvoran
