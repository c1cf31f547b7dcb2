// The PC speaker's tone generator: tones of a frequency and a duration in clock ticks of
// 1/18.2 s, played one at a time and in order while the program goes on. A request waits
// until the tone before it has run out, then starts its own and returns; a duration of 0
// silences the speaker at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/audio_output.h"

namespace kelvoran {

struct Clock;

struct ToneGenerator {
  static constexpr double ticksPerSecond = 18.2;

  virtual ~ToneGenerator() = default;
  virtual void request(int hertz, float ticks) = 0;
  // Whether a tone still sounds through the device's audio stream (a speaker of its own
  // never does).
  virtual bool soundsInAudio() const { return false; }
  // Whether the tones are played into the audio output, so that its frames hold them.
  virtual bool playsIntoAudio() const { return false; }
};

// The frames of the audio output that a tone of `ticks` sounds for.
inline std::int64_t toneFrames(float ticks) {
  return std::llround(static_cast<double>(ticks) / ToneGenerator::ticksPerSecond * AudioOutput::sampleRate);
}

// The machine's own speaker (KELVORAN_SPEAKER=hardware): the Linux input device of the PC
// speaker, if one is there and writable; otherwise nothing (the caller falls back).
std::unique_ptr<ToneGenerator> openHardwareSpeaker(Clock& clock);

}  // namespace kelvoran
