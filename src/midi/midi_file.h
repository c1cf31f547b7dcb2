// The MIDI file of the run: opened by the loader, read forward by the event steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_file.h"

namespace kelvoran {

class Notices;
struct Config;
struct Timing;

struct MidiInput {
  ByteReader file;
  std::string content;          // the bytes played (merged when -m merged them), for timing
  double lengthSeconds = 0;     // how long the song plays, from its delta times and tempos
  double speakerSeconds = 0;    // how long the PC speaker plays it, each tone after the one before
  int lyricType = 0x01;         // the meta event type shown and spoken as lyrics
  int loudestVolume = 0;        // the highest channel volume the song sets; 0 for none
  bool hasLyrics = false;       // it holds an event of the lyric type
};

// The first bytes of every Standard MIDI File.
inline constexpr std::string_view midiHeaderTag = "MThd";

// The name from the command line as it is looked for: ".MID" added to a name without ".".
std::string withMidExtension(const std::string& name);

// What opening the song shows: the starting tempo, or why the file is refused.
class SongOpeningScreen {
 public:
  virtual void showInvalidMidiFile() = 0;
  virtual void showMultiTrackRefused() = 0;
  virtual void showStartingTempo(float tempoBpm) = 0;

 protected:
  ~SongOpeningScreen() = default;
};

// What opening the song reads and tells: the name and options it was asked for with, the
// screen and the notices.
struct SongOpening {
  const Config& config;
  SongOpeningScreen& screen;
  Notices& notices;
};

// Opens the song found at `path` for the name on the command line, checks its header and
// leaves the file on the first delta time, with the division and the starting tempo set;
// refuses other files with a message. `bytes`, when given, are the song's, read already
// (from standard input), and `path` only names them.
void openMidiFile(MidiInput& midi, Timing& timing, const SongOpening& open,
                  const std::filesystem::path& path, std::optional<std::string> bytes = std::nullopt);

}  // namespace kelvoran
