// The FM synthesizer chip: 18 two-operator voices loaded from the bank, heard through the
// audio output (which then paces playback) or written into a WAV file.
#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "devices/audio_device.h"
#include "shell/player.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

class FmDevice : public AudioDevice {
 public:
  using AudioDevice::AudioDevice;

  void startUp() override {
    // The sound starts with the chip, before the screen is taken over, so that a warning
    // about a missing audio device stays readable.
    player_.services.audio->open();
    oplReset(player_);
  }
  void initialise() override { oplInitFmMode(player_); }
  void noteOn(int channel, int note, int velocity) override {
    fmNoteOn(player_, note, velocity, channel);
  }
  void noteOff(int channel, int note, int /*velocity*/, bool /*asNoteOn*/) override {
    fmNoteOff(player_, note, channel);
  }
  void controlChange(int channel, int /*controller*/, int /*value*/,
                     ControlEffect effect) override {
    fmControlChange(player_, channel, effect);
  }
  void pitchBend(int channel, int /*low*/, int /*high*/) override { fmPitchBend(player_, channel); }
  void pause() override { fmKeyOff(player_, -1); }
  void silenceOnEscape() override { fmKeyOff(player_, -1); }

 protected:
  bool passOnAudioClock(double seconds) override { return oplPassTime(player_, seconds); }
};

}  // namespace

std::unique_ptr<OutputDevice> makeFmDevice(Player& player) {
  return std::make_unique<FmDevice>(player);
}

}  // namespace kelvoran
