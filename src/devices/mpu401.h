// The MPU-401 interface in UART mode: channel messages to an external MIDI instrument.
#pragma once

#include <string_view>

namespace kelvoran {

struct MpuPort;

// Each takes the interface's port, or nullptr where there is none (the bytes are lost).
void mpuStartUp(MpuPort* port);
void mpuNoteOff(MpuPort* port, int channel, int note, int velocity);
void mpuNoteOn(MpuPort* port, int channel, int note, int velocity);
void mpuProgramChange(MpuPort* port, int channel, int program);
// General MIDI playback passes the other channel messages on as they were read, and the
// system-exclusive events: F0h then the event's bytes, or an F7h event's bytes alone (the
// rest of a message, or any bytes the file wants sent as they are).
void mpuKeyPressure(MpuPort* port, int channel, int note, int pressure);
void mpuControlChange(MpuPort* port, int channel, int controller, int value);
void mpuChannelPressure(MpuPort* port, int channel, int pressure);
void mpuPitchBend(MpuPort* port, int channel, int low, int high);
void mpuSystemExclusive(MpuPort* port, bool continuation, std::string_view bytes);
void mpuAllNotesOff(MpuPort* port);
// The All Notes Off controller on every channel: 48 bytes, where the note-by-note sweep of
// mpuAllNotesOff takes seconds on a MIDI line.
void mpuControllerAllNotesOff(MpuPort* port);
// The System Reset byte FFh that the Escape shutdown sends first.
void mpuSystemReset(MpuPort* port);

}  // namespace kelvoran
