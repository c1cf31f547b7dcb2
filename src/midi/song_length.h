// How long a song plays: its delta times at its tempo events, read as playback reads them.
#pragma once

#include <cstdint>
#include <string>

namespace kelvoran {

// The seconds of the delta times that lie before `offset` in the file's bytes (a format-0
// Standard MIDI File as the player reads it: from the first track's first delta time to the
// end of the file, 120 bpm until the first tempo event).
double songSecondsBefore(const std::string& file, std::uint64_t offset);

// The seconds the whole file plays at normal speed.
double songLength(const std::string& file);

// Whether the file holds a lyric meta event (type 05h).
bool hasLyricEvents(const std::string& file);

// Seconds as minutes:seconds, rounded down to the second ("8:04", "29:20").
std::string minutesAndSeconds(double seconds);

}  // namespace kelvoran
