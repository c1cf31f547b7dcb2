// The PC speaker's tones synthesised as square waves into the speaker device's own audio
// stream (a sound device or a WAV file). With no output open, the waiting for a tone to run
// out is kept on the clock instead.
#pragma once

#include <cstdint>

#include "devices/audio_stream.h"
#include "platform/audio_output.h"
#include "platform/tone_generator.h"

namespace kelvoran {

struct Clock;

class SynthesisedSpeaker : public ToneGenerator, public AudioSource {
 public:
  static constexpr std::int16_t amplitude = 6000;

  SynthesisedSpeaker(AudioStream& stream, Clock& clock) : stream_(stream), clock_(clock) {}
  // A tone still sounding is first played to its end through the stream, in audio time.
  void request(int hertz, float ticks) override;
  void render(std::int16_t* stereo, int frames) override;
  bool soundsInAudio() const override { return framesLeft_ > 0; }
  bool playsIntoAudio() const override { return stream_.isOpen(); }

 private:
  AudioStream& stream_;
  Clock& clock_;
  int hertz_ = 0;
  std::int64_t framesLeft_ = 0;  // of the tone sounding in audio time
  double clockEnd_ = 0;          // when it ends on the clock, without an audio output
  double phase_ = 0;             // 0-1 within the square wave's period
};

}  // namespace kelvoran
