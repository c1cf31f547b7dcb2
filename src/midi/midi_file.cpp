#include "midi/midi_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "convert/track_merge.h"
#include "midi/readers.h"
#include "midi/song_length.h"
#include "common/config.h"
#include "common/notices.h"
#include "common/program_end.h"
#include "platform/console.h"
#include "timing/timing.h"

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

[[noreturn]] void refuseAsInvalid(const SongOpening& open) {
  open.notices.fail("not a valid MIDI file");
  Console& console = open.console;
  consoleClear(console);  // in the colours of the status row
  consoleWriteLine(console, "Not a valid MIDI file. (See documentation!)");
  consoleSetColors(console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

[[noreturn]] void refuseMultiTrack(const SongOpening& open, int format, int tracks) {
  open.notices.fail("format 1 or 2; play it with --merge");
  open.notices.refuseFormat({format, tracks});
  consoleSetColors(open.console, Colour::White, Colour::Black);
  consoleClear(open.console);
  consoleWriteLine(open.console,
                   "Multy tracks, this file type is not supported. (See documentation!) ");
  consoleSetColors(open.console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

void showStartingTempo(Console& console, float tempoBpm) {
  consoleLocate(console, 25, 1);
  consoleSetColors(console, Colour::White, Colour::Blue);
  consoleWriteNumber(console, tempoBpm);
  consoleWrite(console, "bpm");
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
void openSong(MidiInput& midi, const SongOpening& open, const std::filesystem::path& path) {
  const std::string& name = open.config.midiFileName;
  std::error_code error;
  // Only a regular file is read whole; anything else is read as it streams.
  std::optional<std::string> bytes;
  if (std::filesystem::is_regular_file(path, error)) bytes = readWholeFile(path, midiFileLimit);
  if (!bytes) {
    if (!midi.file.open(path)) {
      const std::string why = std::strerror(errno);
      open.notices.say("cannot open " + name + ": " + why);
      open.notices.fail("cannot open: " + why);
    }
    midi.file.limitTo(midiFileLimit);  // a FIFO or a device may never end
    return;
  }
  midi.content = std::move(*bytes);
  if (open.config.mergeTracks && isMultiTrack(midi.content)) {
    try {
      midi.content = mergeToFormat0(midi.content);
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

void openMidiFile(MidiInput& midi, Timing& timing, const SongOpening& open,
                  const std::filesystem::path& path) {
  ByteReader& file = midi.file;
  openSong(midi, open, path);

  for (const char* tag = headerTag; *tag != '\0'; ++tag) {
    if (readByte(file) != static_cast<unsigned char>(*tag)) refuseAsInvalid(open);
  }
  const float headerLength = read32(file);
  readByte(file);
  if (const int format = readByte(file); format != 0) refuseMultiTrack(open, format, trackCount(midi.content));
  read16(file);
  timing.division = read16(file);
  // A division of 0 cannot time anything.
  if (timing.division == 0) refuseAsInvalid(open);
  // A longer header chunk is honoured: its extra bytes are not taken for the track header.
  auto extra = static_cast<std::int64_t>(headerLength) - standardHeaderLength;
  for (; extra > 0 && !file.exhausted(); --extra) readByte(file);
  timing.tempoBpm = defaultTempo;
  showStartingTempo(open.console, timing.tempoBpm);
  for (int i = 0; i < 4; ++i) readByte(file);
  read32(file);
  // One walk of the song tells its length, its lyric events and its loudest volume.
  const SongSummary summary = songSummary(midi.content);
  midi.lengthSeconds = summary.seconds;
  midi.loudestVolume = summary.loudestVolume;
  // With -l the lyric events are the lyrics; a file without any keeps its text events.
  if (open.config.lyricEvents && summary.lyricEvents) midi.lyricType = 0x05;
  midi.hasLyrics = midi.lyricType == 0x05 || summary.textEvents;
}

}  // namespace kelvoran
