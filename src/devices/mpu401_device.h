// An external instrument behind the MPU-401 interface: every channel message goes out as it
// was read, on the MIDI line or into a capture file (where nothing waits).
#pragma once

#include <optional>

#include "devices/output_device.h"

namespace kelvoran {

struct MpuPort;

class Mpu401Device : public OutputDevice {
 public:
  // No port: no interface, and the bytes go nowhere.
  Mpu401Device(Pacing pacing, MpuPort* port) : OutputDevice(std::move(pacing)), port_(port) {}

  void startUp() override;
  bool waitsInRealTime() const override { return !capturing(); }
  bool noteOn(int channel, int note, int velocity) override;
  void noteOff(int channel, int note, int velocity, bool asNoteOn) override;
  void programChange(int channel, int program) override;
  void keyPressure(int channel, int note, int pressure) override;
  void controlChange(int channel, int controller, int value, ControlEffect effect) override;
  void channelPressure(int channel, int pressure) override;
  void pitchBend(int channel, int low, int high) override;
  void systemExclusive(bool continuation, std::string_view bytes) override;
  void silenceOnEscape() override;
  void pause() override;
  void silenceAtEnd() override;
  // A capture passes no time; its progress is the song time passed.
  void passSeconds(double seconds) override;
  std::optional<double> renderedSeconds() const override;
  bool canRenderToFile() const override { return true; }

 private:
  bool capturing() const;

  MpuPort* port_;
  double songSeconds_ = 0;
};

}  // namespace kelvoran
