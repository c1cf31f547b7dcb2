// How long a song plays: its delta times in seconds at the tempo of their moment, counted as
// playback counts them, without the speed keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvoran {

// The seconds of the delta times that begin before `offset` in the file's bytes: where
// playback stands once it has read that far.
double songSecondsBefore(const std::string& fileBytes, std::uint64_t offset);

// What one walk of the whole file finds, for playback to know before it starts.
struct SongSummary {
  double seconds = 0;        // its delta times at the tempo of their moment
  bool lyricEvents = false;  // it holds a lyric meta event (type 05h)
  int loudestVolume = 0;     // the highest channel volume (controller 7) it sets; 0 for none
  bool textEvents = false;   // it holds a text meta event (type 01h)
  double speakerSeconds = 0;  // how long the PC speaker plays it: its tones one at a time
};
SongSummary songSummary(const std::string& fileBytes);

// The samples a wave-file render of the song at `sampleRate` holds, known before rendering:
// its delta times from the first sounding note-on on, as the synthesizer renders them (before
// the speed keys). None when a count does not fit, or the song has no valid header.
std::optional<std::uint64_t> renderedSampleCount(const std::string& fileBytes, double sampleRate);

// What paces an output heard through the audio output: the waits alone (the FM chip), or the
// waits and the speaker's tones, each of whose requests first plays the tone before it out.
enum class AudioPacing { Waits, WaitsAndTones };

// The frames an audio render of the song holds, known before rendering: every delta time's
// wait on the audio clock as playback takes it, at the speed at start (no speed key pressed).
// None when a count does not fit, or the song has no valid header.
std::optional<std::uint64_t> renderedAudioFrames(const std::string& fileBytes, AudioPacing pacing);

// Seconds as minutes:seconds, rounded down to the second ("8:04", "29:20").
std::string minutesAndSeconds(double seconds);

}  // namespace kelvoran
