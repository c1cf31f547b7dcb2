// Whole runs in wave-file mode: a MIDI file in, OUT.WAV out.
//
// The expected OUT.WAV of the fixture song is kept in pcm_data/expected/ (support/golden_file.h
// says how to regenerate it after a deliberate change of the sound; listen to it before
// committing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "common/program_end.h"
#include "support/file_bytes.h"
#include "support/golden_file.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

const std::filesystem::path goldenSong =
    std::filesystem::path(KELVORAN_TEST_DATA) / "pcm_data" / "expected" / "fixture_song.wav";

// About two seconds: chords on a sine and a square channel, drums, a program change while a
// note sounds, a duplicate note, a note-on of velocity 0 as note-off, a tempo change, and a
// long rest before the first note that must not reach the file.
test::Bytes fixtureSong() {
  test::MidiBuilder song;
  song.tempo(0, 500000)
      .program(0, 0, 0)
      .program(0, 3, 56)
      .program(0, 1, 33)
      .text(0, "rest")
      .noteOn(960, 0, 60, 100)  // ten beats of silence first
      .noteOn(0, 0, 64, 90)
      .noteOn(0, 3, 67, 80)
      .noteOn(0, 9, 36, 110)
      .noteOn(24, 9, 42, 70)
      .noteOff(24, 9, 36)
      .noteOn(0, 9, 42, 0)
      .noteOff(48, 0, 60)
      .noteOn(0, 1, 48, 100)
      .tempo(0, 400000)
      .noteOn(48, 1, 48, 100)
      .program(12, 0, 3)  // while 64 sounds: its decay row changes
      .noteOff(12, 1, 48)
      .noteOff(24, 1, 48)
      .noteOff(0, 0, 64)
      .noteOff(0, 3, 67)
      .noteOn(96, 0, 72, 127)
      .noteOn(0, 9, 38, 127)
      .noteOff(96, 0, 72)
      .noteOff(0, 9, 38)
      .endOfTrack(48);
  return song.file();
}

using test::le32;
using test::readFile;

// A wave file whose header agrees with its length.
void expectConsistentWave(const std::string& wave) {
  ASSERT_GE(wave.size(), 44u);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wave, 4), wave.size() - 8);
  EXPECT_EQ(le32(wave, 40), wave.size() - 44);
}

struct Render : ::testing::Test {
  test::TestRun t;
  void SetUp() override { t.config("4,0,100\nspeech\n"); }
  // Runs the song and returns OUT.WAV.
  std::string run(const test::Bytes& song) {
    t.dir.write("SONG.MID", song);
    const RunResult result = t.runCommand("SONG.MID");
    EXPECT_EQ(result.status, ExitStatus::Ok) << result.diagnostic;
    EXPECT_EQ(t.screen(), "Done! OUT.WAV created.\n");
    EXPECT_FALSE(t.dir.exists("TEMP.WAV"));
    return t.dir.read("OUT.WAV");
  }
};

TEST_F(Render, FixtureSongGivesTheExpectedWave) {
  const std::string wave = run(fixtureSong());
  expectConsistentWave(wave);
  test::expectGoldenBytes(wave, goldenSong);
  // From the first note-on (after ten beats of rest) to the end of the file, each delta
  // rounded by itself: 24, 24, 48 ticks at 120 quarter notes per minute (114.84375 samples a
  // tick), then 48, 12, 12, 24, 96, 96, 48 at 150 (91.875).
  EXPECT_EQ(wave.size() - 44, 2756u + 2756 + 5512 + 4410 + 1102 + 1102 + 2205 + 8820 + 8820 + 4410);
}

TEST_F(Render, EscapeHalfWayGivesTheWaveRenderedSoFar) {
  const std::string full = run(fixtureSong());
  t.fresh();
  t.keyboard.keys = std::deque<int>(12, Keyboard::None);
  t.keyboard.keys.push_back(Keyboard::Escape);  // the 13th event step
  const std::string part = run(fixtureSong());
  expectConsistentWave(part);
  EXPECT_GT(part.size(), 44u);
  EXPECT_LT(part.size(), full.size());
  EXPECT_EQ(part.substr(44), full.substr(44, part.size() - 44));
}

TEST_F(Render, ASongWithoutNoteOnsGivesTheBareHeader) {
  test::MidiBuilder song;
  song.tempo(0, 500000).program(0, 0, 5).text(96, "no notes").noteOn(96, 0, 60, 0).endOfTrack(960);
  const std::string wave = run(song.file());
  ASSERT_EQ(wave.size(), 44u);
  EXPECT_EQ(le32(wave, 4), 36u);
  EXPECT_EQ(le32(wave, 40), 0u);
}

// The real program, as a user runs it: the same bytes, the closing lines on standard output.
TEST(RenderProgram, WritesTheSameWaveAndSaysSo) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("SONG.MID", fixtureSong());
  test::putBank(dir);
  const std::string command = "cd '" + dir.path().string() +
                              "' && HOME=. XDG_CONFIG_HOME=./.config '" KELVORAN_BINARY
                              "' SONG.MID </dev/null >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read("stderr.txt");
  EXPECT_EQ(dir.read("stdout.txt"), "Done! OUT.WAV created.\n");
  EXPECT_TRUE(dir.read("OUT.WAV") == readFile(goldenSong));
  EXPECT_FALSE(dir.exists("TEMP.WAV"));
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// The real program stopped half way through a long render by a signal, or writing to a full
// disk: a stop still gives a wave file of what was rendered; a failed write is the fatal error,
// never "Done!".
TEST(RenderProgram, SignalsAndAFullDisk) {
  struct Case {
    const char* what;
    const char* signal;    // sent once TEMP.WAV holds 100 KB, or none
    const char* fullFile;  // a link to /dev/full, or none
    bool smallFileLimit;   // files cannot grow past 20 KiB, as on a disk that fills up
    int status;
    const char* screen;
  };
  const Case cases[] = {
      {"Ctrl-C", "INT", nullptr, false, 130, "Done! OUT.WAV created.\n"},
      {"SIGTERM", "TERM", nullptr, false, 143, "Done! OUT.WAV created.\n"},
      {"TEMP.WAV on a full disk", nullptr, nullptr, true, 1, "FILE NOT FOUND or FATAL ERROR\n"},
      {"OUT.WAV on a full disk", nullptr, "OUT.WAV", false, 1, "FILE NOT FOUND or FATAL ERROR\n"},
  };
  constexpr int notes = 8000;  // a quarter second each: 33 minutes of sound
  test::MidiBuilder song;
  for (int i = 0; i < notes; ++i) song.noteOn(0, 0, 60 + i % 12, 100).noteOff(48, 0, 60 + i % 12);
  const test::Bytes file = song.endOfTrack().file();
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
    dir.write("SONG.MID", c.signal ? file : fixtureSong());
    test::putBank(dir);
    if (c.fullFile) std::filesystem::create_symlink("/dev/full", dir.path() / c.fullFile);
    // A write past the file size limit fails (EFBIG) once the signal it raises is ignored.
    const std::string limit = c.smallFileLimit ? "trap '' XFSZ; ulimit -f 20; " : "";
    std::string command = "cd '" + dir.path().string() + "' && { (" + limit + "HOME=. XDG_CONFIG_HOME=./.config exec '" KELVORAN_BINARY
                          "' SONG.MID </dev/null >stdout.txt 2>stderr.txt) & pid=$!; ";
    if (c.signal) {
      command += "i=0; while [ \"$(stat -c %s TEMP.WAV 2>/dev/null || echo 0)\" -lt 100000 ] && [ $i -lt 1200 ]; "
                 "do sleep 0.05; i=$((i+1)); done; kill -" + std::string(c.signal) + " $pid; ";
    }
    command += "wait $pid; echo $? >status.txt; }";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
    EXPECT_EQ(dir.read("status.txt"), std::to_string(c.status) + "\n") << c.what << "\n" << dir.read("stderr.txt");
    EXPECT_EQ(dir.read("stdout.txt"), c.screen) << c.what;
    if (c.signal) {
      const std::string wave = dir.read("OUT.WAV");
      expectConsistentWave(wave);
      EXPECT_GE(wave.size(), 44u + 100000) << c.what;
      EXPECT_LT(wave.size(), 44u + notes * 11025u) << c.what;  // stopped before the end
      EXPECT_FALSE(dir.exists("TEMP.WAV")) << c.what;
      // Interrupted is not done: the user is told how far the song got of how long it is.
      const std::string err = test::withoutProgress(dir.read("stderr.txt"));
      EXPECT_EQ(err.find("kelvoran: interrupted at "), 0u) << err;
      EXPECT_NE(err.find(" of 33:20; OUT.WAV holds what was rendered\n"), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace kelvoran
