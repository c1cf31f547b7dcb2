// The FM synthesizer chip: 18 two-operator voices loaded from the bank, heard through the
// device's audio stream (whose output then paces playback) or written into a WAV file.
#pragma once

#include "devices/audio_device.h"
#include "devices/fm_voices.h"
#include "devices/opl.h"

namespace kelvoran {

class FmDevice : public AudioDevice {
 public:
  FmDevice(Pacing pacing, AudioOutput& audio, OplChip& chip, const FmBank& bank,
           const Instruments& instruments, const ChannelState& channels, FmVoiceDisplay& display)
      : AudioDevice(std::move(pacing), audio), chip_(chip),
        voices_(chip, bank, instruments, channels, display) {}

  void startUp() override;
  void initialise() override { chip_.initFmMode(); }
  bool noteOn(int channel, int note, int velocity) override {
    return voices_.noteOn(note, velocity, channel);
  }
  void noteOff(int channel, int note, int /*velocity*/, bool /*asNoteOn*/) override {
    voices_.noteOff(note, channel);
  }
  void controlChange(int channel, int /*controller*/, int /*value*/,
                     ControlEffect effect) override {
    voices_.controlChange(channel, effect);
  }
  void pitchBend(int channel, int /*low*/, int /*high*/) override { voices_.pitchBend(channel); }
  void passSeconds(double seconds) override;
  void pause() override { chip_.keyOffAll(); }
  void endAllNotes() override { voices_.endAll(); }
  void silenceOnEscape() override { chip_.keyOffAll(); }
  bool soundsNothing() const override { return chip_.silent(); }

  const FmVoices& voices() const { return voices_; }

 protected:
  // The chip's output, rendered on request; silence for a chip heard on its own, whose time
  // the stream still keeps.
  AudioSource& sound() override {
    AudioSource* rendered = chip_.sound();
    return rendered != nullptr ? *rendered : silence_;
  }
  // The capture of the chip's registers keeps the time between its writes.
  void framesPassed(std::int64_t frames) override { chip_.recordWait(frames); }

 private:
  OplChip& chip_;
  FmVoices voices_;
  Silence silence_;
};

}  // namespace kelvoran
