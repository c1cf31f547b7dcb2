// General MIDI playback (--gm) on the real program, measured from what it writes: the MPU-401
// byte stream against an independent MIDI reader, and the same bytes as without the option
// for songs that use none of what it adds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/debian_songs.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_player.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using test::MidiBuilder;
using test::Outcome;
using test::runKelvoran;

// What one run renders into a file, by mode: the wave file, the FM or speaker sound as a WAV,
// the MPU-401 byte stream; in FM mode also the chip's register stream.
struct Rendered {
  int status = -1;
  std::string err;
  std::string output;
  std::string registers;
};

Rendered render(const test::TempDir& dir, const std::string& options, const std::string& mode,
                const std::string& song) {
  std::filesystem::remove(dir.path() / "out.bin");
  std::filesystem::remove(dir.path() / "regs.vgm");
  const Outcome run = runKelvoran(dir, options + " -M " + mode + " -o out.bin " + song, "",
                                  "KELVORAN_OPL_VGM=regs.vgm");
  Rendered r{run.status, run.err, "", ""};
  if (dir.exists("out.bin")) r.output = dir.read("out.bin");
  if (dir.exists("regs.vgm")) r.registers = dir.read("regs.vgm");
  return r;
}

test::TempDir& configured(test::TempDir& dir) {
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  return dir;
}

// Everything a song without controllers, bends or SysEx uses: running status, drums, notes
// ended by velocity 0, overlapping notes, program changes and a tempo change.
MidiBuilder plainSong() {
  MidiBuilder song;
  song.program(0, 0, 19).program(0, 1, 33).tempo(0, 400000);
  song.noteOn(0, 0, 60, 100).at(0, {0x3F, 90}).noteOn(0, 1, 36, 80).noteOn(0, 9, 38, 120);
  song.noteOn(48, 0, 60, 0).noteOff(0, 9, 38).noteOn(24, 9, 42, 70).noteOff(0, 1, 36);
  song.noteOn(0, 2, 72, 127).noteOff(96, 0, 63).noteOff(0, 2, 72).noteOff(0, 9, 42);
  return song.endOfTrack();
}

TEST(GeneralMidiIdentity, SongsWithoutControllersGiveTheSameBytesInEveryMode) {
  test::TempDir dir;
  configured(dir);
  dir.write("plain.mid", plainSong().file());
  const fs::path demos = fs::path(KELVORAN_TEST_DATA) / ".." / "data";
  for (const char* demo : {"TWINKLE.KAR", "tiny.mid"})
    fs::copy_file(demos / demo, dir.path() / demo);
  for (const char* song : {"plain.mid", "TWINKLE.KAR", "tiny.mid"}) {
    for (const char* mode : {"fm", "mpu", "speaker", "wave"}) {
      SCOPED_TRACE(std::string(song) + " in mode " + mode);
      const Rendered without = render(dir, "", mode, song);
      const Rendered with = render(dir, "--gm", mode, song);
      ASSERT_EQ(without.status, 0) << without.err;
      ASSERT_EQ(with.status, 0) << with.err;
      EXPECT_GT(without.output.size(), 44u);
      EXPECT_TRUE(with.output == without.output);
      EXPECT_TRUE(with.registers == without.registers);
      if (std::string(mode) == "fm") {
        EXPECT_FALSE(without.registers.empty());
      }
    }
  }
}

// The stream of every Debian song, merged, is the reset byte that starts an MPU-401 run, the
// file's channel messages and SysEx in order, each with its status byte, as mido lists them,
// and the note-offs of every note that end a run.
TEST(GeneralMidiMpu, EveryDebianSongStreamsItsMessagesAsAnIndependentReaderListsThem) {
  const std::vector<fs::path> songs = test::debianSongs();
  if (songs.empty()) GTEST_SKIP() << "planetblupi-music-midi and openttd-openmsx are not installed";
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-mido is not installed";
  }
  test::TempDir dir;
  configured(dir);
  std::string pairs;
  int index = 0;
  for (const fs::path& song : songs) {
    const std::string stream = "stream" + std::to_string(index++) + ".bin";
    const Outcome run =
        runKelvoran(dir, "--gm --merge -M mpu -o " + stream + " '" + song.string() + "'");
    ASSERT_EQ(run.status, 0) << song << "\n" << run.err;
    pairs += " '" + song.string() + "' " + stream;
  }
  dir.write("check.py", R"(
import mido, sys
args = sys.argv[1:]
wrong = 0
for song, stream in zip(args[0::2], args[1::2]):
    expected = bytearray([0xFF])
    for message in mido.merge_tracks(mido.MidiFile(song).tracks):
        if not message.is_meta:
            expected += bytes(message.bytes())
    for channel in range(16):
        for note in range(128):
            expected += bytes([0x80 + channel, note, 0])
    got = open(stream, 'rb').read()
    if got != expected:
        at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
        print(f'{song}: {len(got)} bytes, expected {len(expected)}; first difference at {at}')
        wrong += 1
sys.exit(1 if wrong else 0)
)");
  const std::string command =
      "cd '" + dir.path().string() + "' && /usr/bin/python3 check.py" + pairs + " >check.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("check.txt");
}

}  // namespace
}  // namespace kelvoran
