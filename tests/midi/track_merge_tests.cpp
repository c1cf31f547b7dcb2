/*
 * Checks the merging of a several-track MIDI file into one track. Small byte-level files, built by
 * smf() from chunk(), are merged and the resulting track is compared byte for byte through
 * trackOf(). Format 1 tracks are interleaved by absolute time, format 2 tracks are strung
 * together, and malformed input has to throw. A last test runs the converter as a program,
 * compares its result with another library's merge and then plays it.
 */
#include "midi/track_merge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a tag, a big-endian 32-bit body length and the body; a 6-byte body gets 00 00 00 06. The
// tag must have at least four characters.
Bytes chunk(const char* tag, const Bytes& body) {
  Bytes out(tag, tag + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The header body holds format, track count and a division of 96, two bytes each. The count is
// written into the low byte alone, so more than 255 tracks do not fit.
Bytes smf(int format, const std::vector<Bytes>& tracks) {
  Bytes out = chunk("MThd", {0, static_cast<std::uint8_t>(format), 0,
                             static_cast<std::uint8_t>(tracks.size()), 0, 96});
  for (const Bytes& t : tracks) {
    const Bytes c = chunk("MTrk", t);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// The 22 bytes skipped are the header chunk, 8 + 6, and the tag and length of the first track, 8.
// The file must be at least that long.
Bytes trackOf(const Bytes& file) { return Bytes(file.begin() + 22, file.end()); }

TEST(MergeToFormat0, InterleavesTracksByAbsoluteTimeInTrackOrder) {
  // This track ends at tick 96 while the bass goes on to 480. Its end-of-track event must not
  // reach the merged track before the last note.
  const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x2F, 0x00};
  // Running status inside a track; a note at 48 and one at 96 that ties with track 1's.
  const Bytes melody = {0x30, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  // Delta times here are 0x60 = 96 and then 83 00 = 384, which puts the note-off at tick 480.
  const Bytes bass = {0x60, 0x91, 0x30, 0x40, 0x83, 0x00, 0x81, 0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes merged = mergeToFormat0(smf(1, {tempo, melody, bass}));
  EXPECT_EQ(Bytes(merged.begin(), merged.begin() + 14),
            (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));
  // Delta times are worked out anew between neighbours in the merged order: the second note at 96
  // follows the event at 48 by 0x30. The status byte that the melody left out is written again,
  // since an event from another track may come between.
  const Bytes expected = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // t=0
                          0x30, 0x90, 0x3C, 0x40,                    // t=48
                          0x30, 0x90, 0x3C, 0x00,                    // t=96, track 1 first
                          0x00, 0x91, 0x30, 0x40,                    // t=96, track 2
                          0x83, 0x00, 0x81, 0x30, 0x00,              // t=480
                          0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(trackOf(merged), expected);
}

TEST(MergeToFormat0, Format2TracksFollowEachOther) {
  const Bytes a = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes b = {0x10, 0x90, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  // The first track ends at tick 96, and the second track's first delta of 0x10 counts from there.
  // One end-of-track remains, at the very end.
  EXPECT_EQ(trackOf(mergeToFormat0(smf(2, {a, b}))),
            (Bytes{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x10, 0x90, 0x3E, 0x40,
                   0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MergeToFormat0, RefusesBrokenFiles) {
  // smf() always writes the true body length, so the cut-off events lie in correctly sized chunks
  // and have to be caught while the events are parsed.
  const std::vector<Bytes> broken = {
      {},
      {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96},
      smf(1, {{0x00, 0x90, 0x3C}}),                     // ends inside an event
      smf(1, {{0x00, 0x3C, 0x40}}),                     // data byte without a status
      smf(1, {{0x00, 0xFF, 0x01, 0x7F, 'a'}}),          // text longer than its track
      smf(1, {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8}}),   // five-byte delta time
      smf(3, {}),
  };
  for (const Bytes& file : broken) EXPECT_THROW(mergeToFormat0(file), MidiFormatError);
}

// A format-1 file with several tracks and tempo changes, written and read back by an
// independent MIDI library, converts to the same messages at the same absolute times, and
// the player reads the result to its end.
TEST(KelvoranConvert, AgreesWithAnIndependentMidiLibraryAndPlays) {
  // Without the Python module there is nothing to compare with, so the test is skipped and does
  // not fail.
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-mido is not installed";
  }
  test::TempDir dir;
  // The script exits with 0 when the output is type 0, has a single track and holds the same
  // messages at the same absolute times. With check=True a failing converter raises an exception,
  // which also ends the script with a nonzero status.
  dir.write("check.py", R"(
import mido, subprocess, sys
song = mido.MidiFile(type=1, ticks_per_beat=192)
conductor = mido.MidiTrack([mido.MetaMessage('set_tempo', tempo=500000),
                            mido.MetaMessage('set_tempo', tempo=400000, time=384),
                            mido.MetaMessage('time_signature', numerator=3, time=100)])
melody = mido.MidiTrack([mido.Message('program_change', program=40, channel=0)])
bass = mido.MidiTrack([mido.MetaMessage('text', text='\\la')])
for i in range(40):
    melody += [mido.Message('note_on', note=60 + i % 12, velocity=90, time=0 if i else 5),
               mido.Message('note_off', note=60 + i % 12, velocity=0, time=96)]
    bass += [mido.Message('note_on', channel=1, note=40 + i % 7, velocity=70, time=48),
             mido.Message('note_on', channel=1, note=40 + i % 7, velocity=0, time=144)]
song.tracks += [conductor, melody, bass]
song.save('in.mid')
subprocess.run([sys.argv[1], 'in.mid', 'out.mid'], check=True)
def absolute(messages):
    t, out = 0, []
    for m in messages:
        t += m.time
        out.append((t, m.copy(time=0)))
    return out
merged = mido.MidiFile('out.mid')
ok = merged.type == 0 and len(merged.tracks) == 1 and \
     absolute(mido.merge_tracks(song.tracks)) == absolute(merged.tracks[0])
sys.exit(0 if ok else 1)
)");
  // The player runs in this directory after the check, so its configuration and bank have to be
  // there beforehand.
  dir.write("KELVORAN.CFG", "5,0,100\nspeech\n");
  test::putBank(dir);
  // The && chain starts the player after a successful check and passes on the first failure. Input
  // from /dev/null keeps the player from waiting on a terminal. The paths stand in single quotes
  // and must not contain one.
  const std::string command = "cd '" + dir.path().string() + "' && /usr/bin/python3 check.py '" KELVORAN_CONVERT_BINARY
                              "' && '" KELVORAN_BINARY "' out.mid </dev/null >/dev/null";
  const int status = std::system(command.c_str());
  // system() returns a wait status and not the exit code, so a normal exit is tested before the
  // code is taken from it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kelvoran
