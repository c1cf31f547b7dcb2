// The FM synthesizer chip: 18 two-operator voices loaded from the bank, heard through the
// audio output (which then paces playback) or written into a WAV file.
#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "shell/player.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

class FmDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;

  void startUp() override {
    // The sound starts with the chip, before the screen is taken over, so that a warning
    // about a missing audio device stays readable.
    player_.services.audio->open();
    oplReset(player_);
  }
  bool waitsInRealTime() const override { return !player_.services.audio->isCapture(); }
  void initialise() override { oplInitFmMode(player_); }
  void noteOn(int channel, int note, int velocity) override {
    fmNoteOn(player_, note, velocity, channel);
  }
  void noteOff(int channel, int note, int /*velocity*/, bool /*asNoteOn*/) override {
    fmNoteOff(player_, note, channel);
  }
  void pause() override { fmKeyOff(player_, -1); }
  void silenceOnEscape() override { fmKeyOff(player_, -1); }
  void passSeconds(double seconds) override {
    if (player_.services.audio->isCapture()) rendered_ += seconds;
    if (!oplPassTime(player_, seconds)) OutputDevice::passSeconds(seconds);
  }
  std::optional<double> renderedSeconds() const override {
    if (!player_.services.audio->isCapture()) return std::nullopt;
    return rendered_;
  }
  bool canRenderToFile() const override { return true; }

 private:
  double rendered_ = 0;
};

}  // namespace

std::unique_ptr<OutputDevice> makeFmDevice(Player& player) {
  return std::make_unique<FmDevice>(player);
}

}  // namespace kelvoran
