// Channel message kinds, the high nibble of the status byte, written once for every reader
// of events (the event reader, the dispatcher and the track merge):
//   kind  message                  data bytes
//   8     note-off                 note, velocity
//   9     note-on                  note, velocity (velocity 0 is a note-off)
//   A     polyphonic key pressure  note, pressure
//   B     control change           controller, value
//   C     program change           program
//   D     channel pressure         pressure
//   E     pitch bend               low, high
#pragma once

namespace kelvoran::messageKind {

inline constexpr int NoteOff = 0x8;
inline constexpr int NoteOn = 0x9;
inline constexpr int KeyPressure = 0xA;
inline constexpr int ControlChange = 0xB;
inline constexpr int ProgramChange = 0xC;
inline constexpr int ChannelPressure = 0xD;
inline constexpr int PitchBend = 0xE;

constexpr bool hasOneDataByte(int kind) { return kind == ProgramChange || kind == ChannelPressure; }

}  // namespace kelvoran::messageKind
