/*
 * Turns tone requests into a stereo square wave that the stream pulls through render(); a new tone
 * first lets the last one run out, in frames or on the clock.
 */
#include "devices/synthesised_speaker.h"

#include <cmath>

#include "platform/clock.h"

namespace kelvoran {
void SynthesisedSpeaker::request(int hertz, float ticks) {
  if (ticks <= 0) {  // silence at once; nothing else waits, since every request waited
    framesLeft_ = 0;
    clockEnd_ = 0;
    return;
  }
  if (stream_.isOpen()) {
    if (framesLeft_ > 0) stream_.playOn(*this, framesLeft_);  // plays the tone to its end
  } else {
    clock_.sleepUntil(clockEnd_);
    clockEnd_ = clock_.now() + ticks / ticksPerSecond;
  }
  hertz_ = hertz;
  framesLeft_ = toneFrames(ticks);
}

void SynthesisedSpeaker::render(std::int16_t* stereo, int frames) {
  const double step = static_cast<double>(hertz_) / AudioOutput::sampleRate;
  for (int i = 0; i < frames; ++i) {
    std::int16_t value = 0;
    if (framesLeft_ > 0) {
      value = phase_ < 0.5 ? amplitude : static_cast<std::int16_t>(-amplitude);
      phase_ += step;
      // Keeps the phase within 0-1 and carries it over, so a new tone goes on from there.
      phase_ -= std::floor(phase_);
      --framesLeft_;
    }
    stereo[2 * i] = value;
    stereo[2 * i + 1] = value;
  }
}

}  // namespace kelvoran
