// An external instrument behind the MPU-401 interface: every channel message goes out as it
// was read, on the MIDI line or into a capture file (where nothing waits).
#include "devices/mpu401.h"
#include "devices/output_device.h"
#include "shell/player.h"

namespace kelvoran {
namespace {

class Mpu401Device : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;

  void startUp() override { mpuStartUp(port()); }
  bool waitsInRealTime() const override { return !capturing(); }
  void noteOn(int channel, int note, int velocity) override {
    mpuNoteOn(port(), channel, note, velocity);
    OutputDevice::noteOn(channel, note, velocity);
  }
  void noteOff(int channel, int note, int velocity, bool asNoteOn) override {
    if (asNoteOn) {
      mpuNoteOn(port(), channel, note, velocity);
    } else {
      mpuNoteOff(port(), channel, note, velocity);
    }
  }
  void programChange(int channel, int program) override {
    mpuProgramChange(port(), channel, program);
  }
  void keyPressure(int channel, int note, int pressure) override {
    mpuKeyPressure(port(), channel, note, pressure);
  }
  void controlChange(int channel, int controller, int value, ControlEffect /*effect*/) override {
    mpuControlChange(port(), channel, controller, value);
  }
  void channelPressure(int channel, int pressure) override {
    mpuChannelPressure(port(), channel, pressure);
  }
  void pitchBend(int channel, int low, int high) override {
    mpuPitchBend(port(), channel, low, high);
  }
  void systemExclusive(bool continuation, std::string_view bytes) override {
    mpuSystemExclusive(port(), continuation, bytes);
  }
  void silenceOnEscape() override {
    mpuSystemReset(port());
    mpuAllNotesOff(port());
  }
  void pause() override { mpuControllerAllNotesOff(port()); }
  void silenceAtEnd() override { mpuAllNotesOff(port()); }
  // A capture passes no time; its progress is the song time passed.
  void passSeconds(double seconds) override {
    if (capturing()) {
      songSeconds_ += seconds;
    } else {
      OutputDevice::passSeconds(seconds);
    }
  }
  std::optional<double> renderedSeconds() const override {
    if (!capturing()) return std::nullopt;
    return songSeconds_;
  }
  bool canRenderToFile() const override { return true; }

 private:
  MpuPort* port() const { return player_.services.mpu; }
  bool capturing() const { return port() != nullptr && port()->isCapture(); }
  double songSeconds_ = 0;
};

}  // namespace

std::unique_ptr<OutputDevice> makeMpu401Device(Player& player) {
  return std::make_unique<Mpu401Device>(player);
}

}  // namespace kelvoran
