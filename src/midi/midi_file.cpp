#include "midi/midi_file.h"

#include "midi/readers.h"
#include "midi/song_length.h"
#include "shell/data_files.h"
#include "shell/player.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

// The header chunk as read, in file order (numbers big-endian):
//   offset  size  field
//   0       4     "MThd"
//   4       4     header length (6; extra bytes are skipped)
//   8       2     format: the low byte must be 0
//   10      2     number of tracks (not used)
//   12      2     division, ticks per quarter note
//   14      4     track chunk tag (not compared)
//   18      4     track length (not used: events are read to the end of the file)
//   22      -     first delta time
constexpr const char* headerTag = "MThd";
constexpr int standardHeaderLength = 6;

// The Standard MIDI File default, used until the first tempo event.
constexpr float defaultTempo = 120;

[[noreturn]] void refuseAsInvalid(Player& player) {
  consoleClear(player.console);  // in the colours of the status row
  consoleWriteLine(player.console, "Not a valid MIDI file. (See documentation!)");
  consoleSetColors(player.console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

[[noreturn]] void refuseMultiTrack(Player& player) {
  consoleSetColors(player.console, Colour::White, Colour::Black);
  consoleClear(player.console);
  consoleWriteLine(player.console,
                   "Multy tracks, this file type is not supported. (See documentation!) ");
  consoleSetColors(player.console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

void showStartingTempo(Player& player) {
  consoleLocate(player.console, 25, 1);
  consoleSetColors(player.console, Colour::White, Colour::Blue);
  consoleWriteNumber(player.console, player.timing.tempoBpm);
  consoleWrite(player.console, "bpm");
}

}  // namespace

void openMidiFile(Player& player) {
  std::string& name = player.config.midiFileName;
  if (name.find('.') == std::string::npos) name += ".MID";
  ByteReader& file = player.midi.file;
  // A file that cannot be opened reads like an empty one.
  file.open(findSong(player, name));

  for (const char* tag = headerTag; *tag != '\0'; ++tag) {
    if (readByte(file) != static_cast<unsigned char>(*tag)) refuseAsInvalid(player);
  }
  const float headerLength = read32(file);
  readByte(file);
  if (readByte(file) != 0) refuseMultiTrack(player);
  read16(file);
  player.midi.division = read16(file);
  // A division of 0 cannot time anything.
  if (player.midi.division == 0) refuseAsInvalid(player);
  // A longer header chunk is honoured: its extra bytes are not taken for the track header.
  auto extra = static_cast<std::int64_t>(headerLength) - standardHeaderLength;
  for (; extra > 0 && !file.exhausted(); --extra) readByte(file);
  player.timing.tempoBpm = defaultTempo;
  showStartingTempo(player);
  for (int i = 0; i < 4; ++i) readByte(file);
  read32(file);
  player.midi.lengthSeconds = songLength(file.path());
}

}  // namespace kelvoran
