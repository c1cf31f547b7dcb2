// The MPU-401 interface in UART mode: channel messages to an external MIDI instrument.
#pragma once

namespace kelvoran {

struct MpuPort;

// Each takes the interface's port, or nullptr where there is none (the bytes are lost).
void mpuStartUp(MpuPort* port);
void mpuNoteOff(MpuPort* port, int channel, int note, int velocity);
void mpuNoteOn(MpuPort* port, int channel, int note, int velocity);
void mpuProgramChange(MpuPort* port, int channel, int program);
void mpuAllNotesOff(MpuPort* port);
// The All Notes Off controller on every channel: 48 bytes, where the note-by-note sweep of
// mpuAllNotesOff takes seconds on a MIDI line.
void mpuControllerAllNotesOff(MpuPort* port);
// The System Reset byte FFh that the Escape shutdown sends first.
void mpuSystemReset(MpuPort* port);

}  // namespace kelvoran
