#include "midi/midi_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "midi/track_merge.h"
#include "midi/midi_header.h"
#include "midi/song_length.h"
#include "common/config.h"
#include "common/notices.h"
#include "common/program_end.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

[[noreturn]] void refuseAsInvalid(const SongOpening& open) {
  open.notices.fail("not a valid MIDI file");
  open.screen.showInvalidMidiFile();
  endProgram(ExitStatus::Failed);
}

[[noreturn]] void refuseMultiTrack(const SongOpening& open, int format, int tracks) {
  open.notices.fail("format 1 or 2; play it with --merge");
  open.notices.refuseFormat({format, tracks});
  open.screen.showMultiTrackRefused();
  endProgram(ExitStatus::Failed);
}

// Whether the file has its "MThd" and a format field whose low byte is not 0 (format 1 or 2).
bool isMultiTrack(const std::string& bytes) {
  return bytes.size() >= 10 && bytes.compare(0, midiHeaderTag.size(), midiHeaderTag) == 0 && bytes[9] != 0;
}

// The format's low byte; 1 when the bytes are not at hand (a stream).
int formatOf(const std::string& bytes) { return bytes.size() >= 10 ? static_cast<unsigned char>(bytes[9]) : 1; }

int trackCount(const std::string& bytes) {
  if (bytes.size() < 12) return 0;
  return static_cast<unsigned char>(bytes[10]) << 8 | static_cast<unsigned char>(bytes[11]);
}

// Opens the song; a format 1 or 2 file is merged into one track in memory when asked to be.
// The bytes read are kept for the song's length and played from memory, so the file is read
// once. A file that cannot be opened reads like an empty one, and the user is told why.
void openSong(MidiInput& midi, const SongOpening& open, const std::filesystem::path& path,
              std::optional<std::string> bytes) {
  const std::string& name = open.config.midiFileName;
  std::error_code error;
  // Only a regular file is read whole; anything else is read as it streams.
  if (!bytes && std::filesystem::is_regular_file(path, error)) bytes = readWholeFile(path, midiFileLimit);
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
                  const std::filesystem::path& path, std::optional<std::string> bytes) {
  openSong(midi, open, path, std::move(bytes));
  const MidiHeader header = readMidiHeader(midi.file);
  if (header.check == MidiHeader::Check::NotMidi) refuseAsInvalid(open);
  if (header.check == MidiHeader::Check::MultiTrack) refuseMultiTrack(open, formatOf(midi.content), trackCount(midi.content));
  timing.division = header.division;
  timing.tempoBpm = startingTempoBpm;
  open.screen.showStartingTempo(timing.tempoBpm);
  // One walk of the song tells its length, its lyric events and its loudest volume.
  const SongSummary summary = songSummary(midi.content);
  midi.lengthSeconds = summary.seconds;
  midi.speakerSeconds = summary.speakerSeconds;
  midi.loudestVolume = summary.loudestVolume;
  // With -l the lyric events are the lyrics; a file without any keeps its text events.
  if (open.config.lyricEvents && summary.lyricEvents) midi.lyricType = 0x05;
  midi.hasLyrics = midi.lyricType == 0x05 || summary.textEvents;
}

}  // namespace kelvoran
