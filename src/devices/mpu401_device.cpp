/*
 * Turns the device calls of a run into MIDI bytes by handing each one, with the stored port, to
 * the matching mpu function. The only state kept here is the song time, which grows while the port
 * is a capture. With a live port or none, waits go to the base class's clock.
 */
#include "devices/mpu401_device.h"

#include "devices/mpu401.h"
#include "platform/mpu_port.h"

namespace kelvoran {

void Mpu401Device::startUp() { mpuStartUp(port_); }

bool Mpu401Device::noteOn(int channel, int note, int velocity) {
  mpuNoteOn(port_, channel, note, velocity);
  return true;
}

// asNoteOn keeps the form the event had: channel 2, note 60, velocity 0 goes out as 92h 3Ch 00h,
// not 82h 3Ch 00h.
void Mpu401Device::noteOff(int channel, int note, int velocity, bool asNoteOn) {
  if (asNoteOn) {
    mpuNoteOn(port_, channel, note, velocity);
  } else {
    mpuNoteOff(port_, channel, note, velocity);
  }
}

void Mpu401Device::programChange(int channel, int program) {
  mpuProgramChange(port_, channel, program);
}

void Mpu401Device::keyPressure(int channel, int note, int pressure) {
  mpuKeyPressure(port_, channel, note, pressure);
}

void Mpu401Device::controlChange(int channel, int controller, int value,
                                 ControlEffect /*effect*/) {
  mpuControlChange(port_, channel, controller, value);
}

void Mpu401Device::channelPressure(int channel, int pressure) {
  mpuChannelPressure(port_, channel, pressure);
}

void Mpu401Device::pitchBend(int channel, int low, int high) {
  mpuPitchBend(port_, channel, low, high);
}

void Mpu401Device::systemExclusive(bool continuation, std::string_view bytes) {
  mpuSystemExclusive(port_, continuation, bytes);
}

void Mpu401Device::silenceOnEscape() {
  mpuSystemReset(port_);
  // 16 channels of 128 three-byte note-offs: 6144 bytes, about two seconds at MIDI's 31250 baud.
  mpuAllNotesOff(port_);
}

void Mpu401Device::pause() { mpuControllerAllNotesOff(port_); }

void Mpu401Device::silenceAtEnd() { mpuAllNotesOff(port_); }

void Mpu401Device::passSeconds(double seconds) {
  if (capturing()) {
    songSeconds_ += seconds;
  } else {
    OutputDevice::passSeconds(seconds);
  }
}

std::optional<double> Mpu401Device::renderedSeconds() const {
  if (!capturing()) return std::nullopt;
  return songSeconds_;
}

// False without a port, so such a run still waits in real time.
bool Mpu401Device::capturing() const { return port_ != nullptr && port_->isCapture(); }

}  // namespace kelvoran
