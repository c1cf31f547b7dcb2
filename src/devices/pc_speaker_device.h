// The PC speaker: one short tone per note-on, synthesised into the device's own audio stream
// (whose output then paces playback) or written into a WAV file, or sounded by a speaker of
// its own (the machine's), while the stream keeps the time with silence.
#pragma once

#include "devices/audio_device.h"
#include "devices/synthesised_speaker.h"
#include "midi/speaker_time.h"
#include "platform/tone_generator.h"

namespace kelvoran {

class ChannelState;

class PcSpeakerDevice : public AudioDevice {
 public:
  // `ownSpeaker`: a speaker that sounds the tones itself; none: they are synthesised.
  PcSpeakerDevice(Pacing pacing, AudioOutput& audio, ToneGenerator* ownSpeaker,
                  const ChannelState& channels);

  // The sound starts before the screen is taken over, so that a warning about a missing
  // audio device stays readable.
  void startUp() override { stream_.open("PC-speaker playback"); }
  bool noteOn(int channel, int note, int velocity) override;
  void passDelta(float deltaTicks) override;
  // The tones of a chord sound one after another: the speaker's time is what plays.
  std::optional<double> playedSeconds() const override { return time_.seconds(); }
  // A duration of 0 cuts the tone in progress.
  void pause() override { tones_.request(0, 0); }
  bool soundsNothing() const override { return !tones_.soundsInAudio(); }

 protected:
  // The synthesised tones; silence while a speaker of its own sounds them.
  AudioSource& sound() override { return synthesised_; }
  // A speaker of its own lets the tones pass on the clock instead, which no walk counts.
  std::optional<AudioPacing> audioPacing() const override {
    if (!tones_.playsIntoAudio()) return std::nullopt;
    return AudioPacing::WaitsAndTones;
  }

 private:
  SynthesisedSpeaker synthesised_;
  ToneGenerator& tones_;
  const ChannelState& channels_;
  SpeakerTime time_;
};

}  // namespace kelvoran
