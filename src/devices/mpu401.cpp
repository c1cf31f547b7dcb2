#include "devices/mpu401.h"

#include <cstdint>

#include "platform/mpu_port.h"

namespace kelvoran {
namespace {

// MPU-401 in UART mode:
//   port   use
//   P      data: every byte goes out on the MIDI line
//   P + 1  command: FFh Reset, 3Fh Enter UART Mode (later commands but FFh are ignored there)
// MIDI bytes sent (the status byte with every message, no running status):
//   80h + c, note, velocity    note-off
//   90h + c, note, velocity    note-on (velocity 0 included)
//   C0h + c, program           program change
// and with General MIDI playback, also as read:
//   A0h + c, note, pressure    polyphonic key pressure
//   B0h + c, controller, value control change
//   D0h + c, pressure          channel pressure
//   E0h + c, low, high         pitch bend
//   F0h, bytes                 a system-exclusive event; an F7h event sends its bytes alone
//   B0h + c, 7Bh, 00h          All Notes Off (controller 123), on pausing
//   FFh                        System Reset
constexpr std::uint8_t NoteOffStatus = 0x80;
constexpr std::uint8_t NoteOnStatus = 0x90;
constexpr std::uint8_t ProgramChangeStatus = 0xC0;
constexpr std::uint8_t KeyPressureStatus = 0xA0;
constexpr std::uint8_t ChannelPressureStatus = 0xD0;
constexpr std::uint8_t PitchBendStatus = 0xE0;
constexpr std::uint8_t SysExStatus = 0xF0;
constexpr std::uint8_t ControlChangeStatus = 0xB0;
constexpr std::uint8_t AllNotesOffController = 0x7B;
constexpr std::uint8_t SystemReset = 0xFF;
constexpr int Channels = 16;
constexpr int Notes = 128;  // every note: 121-127 would otherwise hang on the instrument

void send(MpuPort* port, int byte) {
  if (port != nullptr) port->writeData(static_cast<std::uint8_t>(byte & 0xFF));
}

void command(MpuPort* port, int byte) {
  if (port != nullptr) port->writeCommand(static_cast<std::uint8_t>(byte & 0xFF));
}

}  // namespace

void mpuStartUp(MpuPort* port) {
  send(port, SystemReset);
  // 01h, 00h, FFh (Reset), FEh ... 3Fh (Enter UART Mode, the 195th) ... 02h: whatever state
  // the interface was in, it ends in UART mode. Nothing is polled or acknowledged.
  for (int i = 255; i >= 0; --i) command(port, i + 2);
}

void mpuNoteOff(MpuPort* port, int channel, int note, int velocity) {
  send(port, NoteOffStatus + channel);
  send(port, note);
  send(port, velocity);
}

void mpuNoteOn(MpuPort* port, int channel, int note, int velocity) {
  send(port, NoteOnStatus + channel);
  send(port, note);
  send(port, velocity);
}

void mpuProgramChange(MpuPort* port, int channel, int program) {
  send(port, ProgramChangeStatus + channel);
  send(port, program);
}

void mpuKeyPressure(MpuPort* port, int channel, int note, int pressure) {
  send(port, KeyPressureStatus + channel);
  send(port, note);
  send(port, pressure);
}

void mpuControlChange(MpuPort* port, int channel, int controller, int value) {
  send(port, ControlChangeStatus + channel);
  send(port, controller);
  send(port, value);
}

void mpuChannelPressure(MpuPort* port, int channel, int pressure) {
  send(port, ChannelPressureStatus + channel);
  send(port, pressure);
}

void mpuPitchBend(MpuPort* port, int channel, int low, int high) {
  send(port, PitchBendStatus + channel);
  send(port, low);
  send(port, high);
}

void mpuSystemExclusive(MpuPort* port, bool continuation, std::string_view bytes) {
  if (!continuation) send(port, SysExStatus);
  for (const char byte : bytes) send(port, static_cast<unsigned char>(byte));
}

void mpuAllNotesOff(MpuPort* port) {
  for (int c = 0; c < Channels; ++c) {
    for (int n = 0; n < Notes; ++n) mpuNoteOff(port, c, n, 0);
  }
}

void mpuControllerAllNotesOff(MpuPort* port) {
  for (int c = 0; c < Channels; ++c) {
    send(port, ControlChangeStatus + c);
    send(port, AllNotesOffController);
    send(port, 0);
  }
}

void mpuSystemReset(MpuPort* port) { send(port, SystemReset); }

}  // namespace kelvoran
