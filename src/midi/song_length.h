// How long a song plays: its delta times in seconds at the tempo of their moment, counted as
// playback counts them, without the speed keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/byte_file.h"

namespace kelvoran {

// The seconds from the reader's position (on a delta time) to the end, starting at
// `tempoBpm`. The events are read as playback reads them; a text too long to play is read past.
double songLength(ByteReader& events, std::int32_t division, float tempoBpm);

// The seconds of a whole format-0 file (a path, or the bytes played) at the tempo playback
// starts with; 0 for a file that cannot be opened or has no MIDI header.
double songLength(const std::filesystem::path& midiFile);
double songLength(const std::string& fileBytes);

// The seconds of the delta times that begin before `offset` in the file's bytes: where
// playback stands once it has read that far.
double songSecondsBefore(const std::string& fileBytes, std::uint64_t offset);

// What one walk of the whole file finds, for playback to know before it starts.
struct SongSummary {
  double seconds = 0;        // as songLength gives it
  bool lyricEvents = false;  // it holds a lyric meta event (type 05h)
  int loudestVolume = 0;     // the highest channel volume (controller 7) it sets; 0 for none
  bool textEvents = false;   // it holds a text meta event (type 01h)
};
SongSummary songSummary(const std::string& fileBytes);

// Seconds as minutes:seconds, rounded down to the second ("8:04", "29:20").
std::string minutesAndSeconds(double seconds);

}  // namespace kelvoran
