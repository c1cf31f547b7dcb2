// The header of a format-0 Standard MIDI File, read in one place for playback and for the
// walk of the song.
#pragma once

#include <cstdint>

#include "platform/byte_file.h"

namespace kelvoran {

struct MidiHeader {
  enum class Check {
    Valid,
    NotMidi,     // no "MThd", or a division of 0, which cannot time anything
    MultiTrack,  // format 1 or 2 (the format's low byte is not 0)
  };
  Check check = Check::NotMidi;
  std::int32_t division = 0;  // ticks per quarter note
};

// The tempo playback starts with until the first tempo event: the Standard MIDI File default.
inline constexpr float startingTempoBpm = 120;

// Reads the header chunk and the track chunk's header, leaving the file on the first delta
// time. Stops at the first field that is wrong (a multi-track file right after its format).
MidiHeader readMidiHeader(ByteReader& file);

}  // namespace kelvoran
