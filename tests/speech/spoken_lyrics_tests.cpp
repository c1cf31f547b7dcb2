// Spoken lyrics through whole runs in wave-file mode: which texts are heard, when, and at what
// speed, and the expected OUT.WAV of a small karaoke song with speech.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "shell/program.h"
#include "common/program_end.h"
#include "support/file_bytes.h"
#include "support/golden_file.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

const std::filesystem::path goldenSong =
    std::filesystem::path(KELVORAN_TEST_DATA) / "speech_data" / "expected" / "lyrics_out.wav";


struct SpokenLyrics : ::testing::Test {
  test::TestRun t;

  // Runs the song in wave-file mode with speech on and returns the samples of OUT.WAV.
  std::string render(const test::Bytes& song, const std::string& dataPath,
                     const std::string& arguments) {
    t.config("4,1,100\n" + dataPath + "\n");
    t.dir.write("SONG.KAR", song);
    const RunResult result = t.runCommand("SONG.KAR" + arguments);
    EXPECT_EQ(result.status, ExitStatus::Ok) << result.diagnostic;
    const std::string wave = t.dir.read("OUT.WAV");
    return wave.size() >= 44 ? wave.substr(44) : "";
  }
};

// A speech tree of two words whose recordings stay clear of the clamp once doubled: A rises
// from 100, O falls from 160, 60 samples each after the 30 that are skipped.
void writeRampTree(const test::TempDir& dir) {
  dir.write("ramp/DICT/A.DAT", "A  AH\r\n");
  dir.write("ramp/DICT/O.DAT", "O  OW\r\n");
  std::string a(44 + 30, '\x80'), o(44 + 30, '\x80');
  for (int i = 0; i < 60; ++i) {
    a += static_cast<char>(100 + i);
    o += static_cast<char>(160 - i);
  }
  dir.write("ramp/WAVE/AH.WAV", a);
  dir.write("ramp/WAVE/OW.WAV", o);
}

// What the mix makes of the speech alone: each byte doubled around 128, the last one held
// until the delta time ends.
std::string heard(int first, int step, std::size_t samples) {
  std::string out;
  for (int i = 0; i < 60; ++i) out += static_cast<char>(128 + (first + step * i - 128) * 2);
  out.resize(samples, out.back());
  return out;
}

TEST_F(SpokenLyrics, TheLatestTextIsHeardFromTheNextSampleOn) {
  // 48 ticks at 120 quarter notes per minute: 5512 samples, no voice sounding in them. Note
  // 65 (349 Hz) plays one speech byte per sample for the first 349 samples.
  struct Case {
    const char* name;
    test::MidiBuilder song;
    const char* arguments;
    std::string samples;
  };
  const auto note65 = [](test::MidiBuilder& song) -> test::MidiBuilder& {
    return song.noteOn(0, 0, 65, 100).noteOff(0, 0, 65).endOfTrack(48);
  };
  test::MidiBuilder second, early, noChannel;
  second.tempo(0, 500000).text(0, "\\a").text(0, "o");
  early.tempo(0, 500000).text(0, "a").program(960, 0, 0);  // ten beats before the first note
  noChannel.tempo(0, 500000).text(0, "a");
  const Case cases[] = {
      {"two texts, no sample between", note65(second), " 1", heard(160, -1, 5512)},
      {"a text before the first note", note65(early), " 1", heard(100, 1, 5512)},
      {"no speech channel: no pitch", note65(noChannel), "", std::string(5512, '\x80')},
  };
  writeRampTree(t.dir);
  for (const auto& c : cases) {
    t.fresh();
    EXPECT_TRUE(render(c.song.file(), "ramp", c.arguments) == c.samples) << c.name;
  }
}

// About two seconds of a karaoke song on the tiny tagged tree: a melody on channel 1 that sets
// the speech pitch (notes 69, 65 and 86, which folds to 73), chords, drums, a text replaced
// before it could be spoken, a word missing from the dictionary and a contraction.
test::Bytes lyricSong() {
  test::MidiBuilder song;
  song.tempo(0, 500000)
      .program(0, 0, 73)
      .program(0, 1, 24)
      .text(0, "\\Hello,")
      .noteOn(0, 0, 69, 100)
      .noteOn(0, 1, 57, 70)
      .noteOn(0, 9, 36, 90)
      .noteOff(12, 9, 36)
      .noteOff(84, 0, 69)
      .text(0, " world!")
      .noteOn(0, 0, 65, 100)
      .noteOff(96, 0, 65)
      .noteOff(0, 1, 57)
      .text(0, "big")
      .text(0, "/It's")
      .noteOn(0, 0, 86, 110)
      .noteOn(0, 1, 62, 70)
      .noteOn(0, 9, 38, 90)
      .noteOff(12, 9, 38)
      .noteOff(36, 0, 86)
      .text(0, " xyzzy")
      .noteOn(0, 0, 69, 100)
      .noteOff(48, 0, 69)
      .text(0, " the")
      .noteOn(0, 0, 60, 100)
      .noteOff(96, 0, 60)
      .noteOff(0, 1, 62)
      .endOfTrack(0);
  return song.file();
}

TEST_F(SpokenLyrics, KaraokeSongGivesTheExpectedWave) {
  const std::string samples =
      render(lyricSong(), KELVORAN_TEST_DATA "/speech_data/tree", " 1");
  const std::string wave = t.dir.read("OUT.WAV");
  test::expectGoldenBytes(wave, goldenSong);
  // The last text spoken, and its phonemes on row 1.
  EXPECT_EQ(t.dir.read("Text.TMP"), "the\r\n");

  // The speech is in the mix: without it the same song renders other samples of equal count.
  t.fresh();
  t.config("4,0,100\nspeech\n");
  t.dir.write("SONG.KAR", lyricSong());
  ASSERT_EQ(t.runCommand("SONG.KAR 1").status, ExitStatus::Ok);
  const std::string music = t.dir.read("OUT.WAV").substr(44);
  EXPECT_EQ(music.size(), samples.size());
  EXPECT_TRUE(music != samples);
}

}  // namespace
}  // namespace kelvoran
