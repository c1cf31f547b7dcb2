// How long a song plays: its delta times in seconds at the tempo of their moment, counted as
// playback counts them, without the speed keys.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/byte_file.h"

namespace kelvoran {

// The seconds from the file's position (on a delta time) to its end, starting at `tempoBpm`.
// The events are read as playback reads them; a text too long to play is read past.
double songLength(ByteReader& events, std::int32_t division, float tempoBpm);

// The seconds of a whole format 0 file at the tempo playback starts with; 0 for a file that
// cannot be opened or has no MIDI header.
double songLength(const std::filesystem::path& midiFile);

}  // namespace kelvoran
