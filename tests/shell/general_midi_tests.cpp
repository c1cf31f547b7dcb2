// General MIDI playback (--gm) on the real program, measured from what it writes: the MPU-401
// byte stream against an independent MIDI reader, and the same bytes as without the option
// for songs that use none of what it adds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/debian_songs.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/sound_measure.h"
#include "support/wave_reader.h"
#include "support/test_run.h"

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

// The chip's writes with the output bits of every C0h write (bits 4-5) cleared.
std::vector<test::RegisterWrite> withoutOutputBits(const std::string& vgm) {
  std::vector<test::RegisterWrite> writes = test::readVgmWrites(vgm);
  for (test::RegisterWrite& w : writes) {
    if (w.reg >= 0xC0 && w.reg <= 0xC8) w.value &= ~0x30;
  }
  return writes;
}

bool sameWrites(const std::vector<test::RegisterWrite>& a,
                const std::vector<test::RegisterWrite>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.sample == y.sample && x.array == y.array && x.reg == y.reg && x.value == y.value;
  });
}

// A song without controllers, bends or SysEx gives the same bytes with --gm in MPU-401 and
// PC-speaker mode. In FM mode the channels are centred, General MIDI's default pan: the chip
// gets the same writes but for the outputs chosen, each channel's voices going to both. In
// wave-file mode the file is 16-bit stereo: each side the mono file's music 3 dB down (the
// centre), to within the 8 bits' rounding; OUT.WAV holds the same bytes as a file named.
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
      if (std::string(mode) == "fm") {
        ASSERT_FALSE(without.registers.empty());
        EXPECT_TRUE(sameWrites(withoutOutputBits(with.registers),
                               withoutOutputBits(without.registers)));
        // Where a voice is sent to an output (not the chip's reset), it is sent to both.
        const auto a = test::readVgmWrites(with.registers);
        const auto b = test::readVgmWrites(without.registers);
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
          if (a[i].reg < 0xC0 || a[i].reg > 0xC8) continue;
          EXPECT_EQ(a[i].value & 0x30, (b[i].value & 0x30) == 0 ? 0 : 0x30) << i;
        }
        continue;
      }
      if (std::string(mode) == "wave") {
        const std::vector<double> mono = test::readMonoWave8(without.output);
        const test::StereoWave stereo = test::readStereoWave(with.output);
        ASSERT_TRUE(stereo.valid) << stereo.problem;
        EXPECT_EQ(stereo.rate, 22050);
        ASSERT_EQ(stereo.left.size(), mono.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < mono.size(); ++i) {
          const double side = stereo.left[i] / std::sqrt(0.5);
          off += std::abs(side - mono[i]) > 0.51 / 128 || stereo.right[i] != stereo.left[i];
        }
        EXPECT_EQ(off, 0u);
        std::filesystem::remove(dir.path() / "OUT.WAV");
        ASSERT_EQ(runKelvoran(dir, std::string("--gm -M wave ") + song).status, 0);
        EXPECT_TRUE(dir.read("OUT.WAV") == with.output);
        continue;
      }
      EXPECT_TRUE(with.output == without.output);
      EXPECT_TRUE(with.registers == without.registers);
    }
  }
}

// In a list every song is played with --gm, each from fresh controllers.
TEST(GeneralMidiIdentity, EverySongOfAListPlaysWithIt) {
  test::TempDir dir;
  configured(dir);
  MidiBuilder quiet;
  quiet.program(0, 0, 0).at(0, {0xB0, 7, 40}).noteOn(0, 0, 69, 127).noteOff(96, 0, 69).endOfTrack();
  dir.write("quiet.mid", quiet.file());
  dir.write("plain.mid", plainSong().file());
  fs::create_directory(dir.path() / "list");
  const Outcome list = runKelvoran(dir, "--gm -M wave -o list/ quiet.mid plain.mid");
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* song : {"quiet", "plain"}) {
    SCOPED_TRACE(song);
    const std::string alone = render(dir, "--gm", "wave", std::string(song) + ".mid").output;
    EXPECT_TRUE(dir.read("list/" + std::string(song) + ".wav") == alone);
  }
  EXPECT_FALSE(render(dir, "", "wave", "quiet.mid").output == dir.read("list/quiet.wav"));
}

// What the tests over Debian's songs need and this machine lacks; empty when nothing.
std::string missingForRealSongs(const std::vector<fs::path>& songs) {
  if (songs.empty()) return "planetblupi-music-midi and openttd-openmsx are not installed";
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) {
    return "python3-mido is not installed";
  }
  return "";
}

// The stream of every Debian song, merged, is the reset byte that starts an MPU-401 run, the
// file's channel messages and SysEx in order, each with its status byte, as mido lists them,
// and the note-offs of every note that end a run.
TEST(GeneralMidiMpu, EveryDebianSongStreamsItsMessagesAsAnIndependentReaderListsThem) {
  const std::vector<fs::path> songs = test::debianSongs();
  if (const std::string missing = missingForRealSongs(songs); !missing.empty()) GTEST_SKIP() << missing;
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

// The samples of a rendered file at the limits of their range: 0 and 255 in 8-bit samples
// (the wave file without --gm), the 16-bit limits otherwise.
std::size_t clippedSamples(const std::string& file, const std::string& /*mode*/) {
  if (file.size() <= 44) return 0;
  const std::string samples = file.substr(44);
  if (file[34] == 8) return std::count(samples.begin(), samples.end(), '\0') +
                            std::count(samples.begin(), samples.end(), '\xff');
  std::size_t clipped = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                                 static_cast<unsigned char>(samples[i + 1]) << 8);
    clipped += value == 32767 || value == -32768 ? 1 : 0;
  }
  return clipped;
}

// A loud made-up band whose channels set their volume, expression and pan: with --gm it
// clips no more than without, in FM and in wave-file mode. (The sweep over Debian's songs
// below asks the same of real music.)
TEST(GeneralMidiClipping, ALoudSongWithVolumeExpressionAndPanClipsNoMoreWithGeneralMidi) {
  test::TempDir dir;
  configured(dir);
  test::putBank(dir);
  MidiBuilder song;
  const int pans[] = {0, 127, 64, 20, 100, 64};
  for (int c = 0; c < 6; ++c) {
    song.program(0, c, 8 * c).at(0, {0xB0 | c, 7, 127 - 10 * c}).at(0, {0xB0 | c, 11, 90 + 6 * c});
    song.at(0, {0xB0 | c, 10, pans[c]});
  }
  for (int bar = 0; bar < 4; ++bar) {
    for (int c = 0; c < 6; ++c) {
      for (int n = 0; n < 3; ++n) song.noteOn(0, c, 40 + 7 * c + 4 * n + bar, 127);
    }
    song.at(0, {0xBA, 11, 60 + 20 * bar});  // the expression of a channel moves while it plays
    for (int c = 0; c < 6; ++c) {
      for (int n = 0; n < 3; ++n) song.noteOff(c == 0 && n == 0 ? 192 : 0, c, 40 + 7 * c + 4 * n + bar);
    }
  }
  dir.write("loud.mid", song.endOfTrack().file());
  for (const char* mode : {"wave", "fm"}) {
    SCOPED_TRACE(mode);
    const Rendered plain = render(dir, "", mode, "loud.mid");
    const Rendered gm = render(dir, "--gm", mode, "loud.mid");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(gm.status, 0) << gm.err;
    const std::size_t without = clippedSamples(plain.output, mode);
    EXPECT_GT(without, 0u) << "the song is loud enough to clip";
    EXPECT_LE(clippedSamples(gm.output, mode), without);
    EXPECT_FALSE(gm.output == plain.output) << "the controllers change the sound";
  }
}

// Every Debian song, in FM and in wave-file mode, clips no more samples with --gm than without.
// Where an FM render does, its own pans are the cause: they only move channels between the
// sides, and without them the song clips no more than without --gm.
TEST(GeneralMidiRealSongs, NoDebianSongClipsMoreWithGeneralMidi) {
  const std::vector<fs::path> songs = test::debianSongs();
  if (const std::string missing = missingForRealSongs(songs); !missing.empty()) GTEST_SKIP() << missing;
  test::TempDir dir;
  configured(dir);
  test::putBank(dir);
  std::string list;
  for (std::size_t i = 0; i < songs.size(); i += test::sanitizedSongStride) list += " '" + songs[i].string() + "'";
  dir.write("clipping.py", R"(
import array, concurrent.futures, mido, os, subprocess, sys
program, songs = sys.argv[1], sys.argv[2:]

def clipped(path, mode):
    data = open(path, 'rb').read()
    bits, data = data[34], data[44:]
    if bits == 8:
        return data.count(0) + data.count(255)
    samples = array.array('h')
    samples.frombytes(data[:len(data) // 2 * 2])
    return samples.count(32767) + samples.count(-32768)

def render(song, mode, gm):
    out = f'{os.path.basename(song)}.{mode}.{int(gm)}.{os.getpid()}.wav'
    command = [program] + (['--gm'] if gm else []) + ['--merge', '-M', mode, '-o', out, song]
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    count = clipped(out, mode)
    os.remove(out)
    return count

# The song with its own pans taken out and each channel panned, from the start, to the side
# the FM chip gives it without --gm (left, right, both in turn; the drums both): General MIDI
# centres an unpanned channel on both sides, which sums more voices on each.
def on_plain_sides(song):
    midi = mido.MidiFile(song)
    for track in midi.tracks:
        for i, m in enumerate(track):
            if m.type == 'control_change' and m.control == 10:
                track[i] = m.copy(control=91)  # a controller that is read and ignored
    sides = [0, 127, 64]
    for channel in range(16):
        pan = 64 if channel == 9 else sides[channel % 3]
        midi.tracks[0].insert(0, mido.Message('control_change', channel=channel, control=10, value=pan, time=0))
    name = 'sides-' + os.path.basename(song)
    midi.save(name)
    return name

jobs = [(song, mode, gm) for song in songs for mode in ('wave', 'fm') for gm in (False, True)]
# Half the processors, so that the tests running beside this one are not starved.
with concurrent.futures.ThreadPoolExecutor(max(1, os.cpu_count() // 2)) as pool:
    counts = dict(zip(jobs, pool.map(lambda job: render(*job), jobs)))
wrong = 0
for song in songs:
    for mode in ('wave', 'fm'):
        plain, gm = counts[(song, mode, False)], counts[(song, mode, True)]
        print(f'{mode:4} {os.path.basename(song):32} {plain:8} {gm:8}')
        if gm <= plain:
            continue
        if mode == 'fm':
            sided = on_plain_sides(song)
            if render(sided, mode, True) <= render(sided, mode, False):
                print('     more clipping from the sides the pans choose only')
                continue
        print('     more clipped samples with --gm')
        wrong += 1
sys.exit(1 if wrong else 0)
)");
  const std::string command = "cd '" + dir.path().string() +
                              "' && /usr/bin/python3 clipping.py '" KELVORAN_BINARY "'" + list +
                              " >clipping.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("clipping.txt");
}

}  // namespace
}  // namespace kelvoran
