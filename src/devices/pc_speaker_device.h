// The PC speaker: one short tone per note-on, heard through the audio output (which then
// paces playback) or a speaker device, or written into a WAV file.
#pragma once

#include "devices/audio_device.h"
#include "midi/speaker_time.h"
#include "platform/tone_generator.h"

namespace kelvoran {

class ChannelState;

class PcSpeakerDevice : public AudioDevice {
 public:
  PcSpeakerDevice(Pacing pacing, AudioOutput& audio, ToneGenerator& tones,
                  const ChannelState& channels)
      : AudioDevice(std::move(pacing), audio), tones_(tones), channels_(channels) {}

  // The sound starts before the screen is taken over, so that a warning about a missing
  // audio device stays readable.
  void startUp() override {
    audio_.setHeardAs("PC-speaker playback");
    audio_.open();
  }
  bool noteOn(int channel, int note, int velocity) override;
  void passDelta(float deltaTicks) override;
  // The tones of a chord sound one after another: the speaker's time is what plays.
  std::optional<double> playedSeconds() const override { return time_.seconds(); }
  // A duration of 0 cuts the tone in progress.
  void pause() override { tones_.request(0, 0); }
  bool soundsNothing() const override { return !tones_.soundsInAudio(); }

 protected:
  // A speaker of its own lets the tones pass on the clock instead, which no walk counts.
  std::optional<AudioPacing> audioPacing() const override {
    if (!tones_.playsIntoAudio()) return std::nullopt;
    return AudioPacing::WaitsAndTones;
  }

 private:
  ToneGenerator& tones_;
  const ChannelState& channels_;
  SpeakerTime time_;
};

}  // namespace kelvoran
