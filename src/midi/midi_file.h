// The MIDI file of the run: opened by the loader, read forward by the event steps.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "midi/channel_controls.h"
#include "platform/byte_file.h"

namespace kelvoran {

struct Player;

struct MidiInput {
  ByteReader file;
  std::int32_t division = 0;    // ticks per quarter note
  std::int16_t voiceCount = 0;  // notes started and not yet ended
  int runningStatus = 0;        // status of the last channel message, 0 for none
  std::string content;          // the bytes played (merged when -m merged them), for timing
  double lengthSeconds = 0;     // how long the song plays, from its delta times and tempos
  int lyricType = 0x01;         // the meta event type shown and spoken as lyrics
  std::array<ChannelControls, 16> controls;  // by channel; set only with -g
};

// The name from the command line as it is looked for: ".MID" added to a name without ".".
std::string withMidExtension(const std::string& name);

// Opens the song found at `path` for the name on the command line, checks its header and
// leaves the file on the first delta time; refuses other files with a message.
void openMidiFile(Player& player, const std::filesystem::path& path);

}  // namespace kelvoran
