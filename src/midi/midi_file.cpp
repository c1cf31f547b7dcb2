#include "midi/midi_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "convert/track_merge.h"
#include "midi/readers.h"
#include "midi/song_length.h"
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

[[noreturn]] void refuseMultiTrack(Player& player, int tracks) {
  const std::string& name = player.config.midiFileName;
  player.notice(name + " has " + std::to_string(tracks) + (tracks == 1 ? " track" : " tracks") +
                "; play it with: kelvoran --merge " + name);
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

// Whether the file has its "MThd" and a format field whose low byte is not 0 (format 1 or 2).
bool isMultiTrack(const std::string& bytes) {
  return bytes.size() >= 10 && bytes.compare(0, 4, headerTag) == 0 && bytes[9] != 0;
}

int trackCount(const std::string& bytes) {
  if (bytes.size() < 12) return 0;
  return static_cast<unsigned char>(bytes[10]) << 8 | static_cast<unsigned char>(bytes[11]);
}

// Opens the song; a format 1 or 2 file is merged into one track in memory when asked to be.
// The bytes read are kept for the song's length and played from memory, so the file is read
// once. A file that cannot be opened reads like an empty one, and the user is told why.
void openSong(Player& player, const std::filesystem::path& path) {
  const std::string& name = player.config.midiFileName;
  MidiInput& midi = player.midi;
  std::error_code error;
  // Only a regular file is read whole; anything else is read as it streams.
  std::optional<std::string> bytes;
  if (std::filesystem::is_regular_file(path, error)) bytes = readWholeFile(path);
  if (!bytes) {
    if (!midi.file.open(path)) player.notice("cannot open " + name + ": " + std::strerror(errno));
    return;
  }
  midi.content = std::move(*bytes);
  if (player.config.mergeTracks && isMultiTrack(midi.content)) {
    try {
      const std::vector<std::uint8_t> merged =
          mergeToFormat0(std::vector<std::uint8_t>(midi.content.begin(), midi.content.end()));
      midi.content.assign(merged.begin(), merged.end());
    } catch (const MidiFormatError& problem) {
      fatal(name + ": " + problem.what());
    }
  }
  midi.file.openBytes(path, midi.content);
}

}  // namespace

std::string withMidExtension(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".MID" : name;
}

void openMidiFile(Player& player, const std::filesystem::path& path) {
  ByteReader& file = player.midi.file;
  openSong(player, path);

  for (const char* tag = headerTag; *tag != '\0'; ++tag) {
    if (readByte(file) != static_cast<unsigned char>(*tag)) refuseAsInvalid(player);
  }
  const float headerLength = read32(file);
  readByte(file);
  if (readByte(file) != 0) refuseMultiTrack(player, trackCount(player.midi.content));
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
  player.midi.lengthSeconds = songLength(player.midi.content);
  // With -l the lyric events are the lyrics; a file without any keeps its text events.
  if (player.config.lyricEvents && hasLyricEvents(player.midi.content)) player.midi.lyricType = 0x05;
  if (player.config.generalMidi) setFullVolume(player.midi.controls, loudestVolume(player.midi.content));
}

}  // namespace kelvoran
