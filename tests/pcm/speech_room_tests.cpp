// Clear speech in the mix, measured on rendered wave files: the music ducked while a word
// sounds and back after it, cut further in the band of the consonants, the melody lowered at
// its note, the speech loud and never clipped, and the song's timing and length as without
// the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

constexpr int rate = 22050;
constexpr std::size_t wordStart = rate / 2;  // the text comes a beat (96 ticks) in
constexpr std::size_t window = 4096;  // 5 Hz apart: the speech's harmonics do not leak in

// The pitch in hertz at which the mixer sounds note n: a little sharp (its phase divisor).
double mixerHz(int note) {
  const double doubled = std::pow(2.0, (note - 69) / 12.0) * 880;
  return doubled / (rate / 3.141) * rate / (2 * std::numbers::pi);
}

// The level in decibels of the component at `hz` in samples [from, from + window).
double levelAt(const std::string& samples, std::size_t from, double hz) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < window; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / window);
    const double x = static_cast<unsigned char>(samples[from + i]) - 128.0;
    sum += x * hann * std::polar(1.0, -2 * std::numbers::pi * hz * i / rate);
  }
  return 20 * std::log10(std::abs(sum) + 1e-9);
}

// A one-word tree whose word is a steady 100 Hz voice of `kept` samples after the skipped
// third, peaking at 50 of 127.
std::size_t writeVoiceTree(const test::TempDir& dir, std::size_t kept) {
  dir.write("voice/DICT/A.DAT", "A  AH\r\n");
  const std::size_t skipped = kept / 2;  // a third of the whole
  std::string wave(44 + skipped, '\x80');
  for (std::size_t n = 0; n < kept; ++n) {
    const double t = 2 * std::numbers::pi * 100 * static_cast<double>(n) / rate;
    wave += static_cast<char>(std::lround(128 + 35 * std::sin(t) + 15 * std::sin(2 * t)));
  }
  dir.write("voice/WAVE/AH.WAV", wave);
  return kept;
}

// Two and a half seconds: two steady tones on channel 2, E9 (above the band of the presence
// cut, and far from the voice's harmonics) and F#7 (at the cut's centre), the melody on channel 1 (F4, which sets the speech pitch) and
// the word "a" a beat in.
test::Bytes toneSong() {
  test::MidiBuilder song;
  song.tempo(0, 500000)
      .program(0, 0, 16)  // organs: their voices do not decay
      .program(0, 1, 16)
      .noteOn(0, 1, 124, 100)
      .noteOn(0, 1, 102, 100)
      .noteOn(0, 0, 65, 100)
      .text(96, "a")
      .noteOff(384, 0, 65)
      .noteOff(0, 1, 124)
      .noteOff(0, 1, 102)
      .endOfTrack(0);
  return song.file();
}

std::string render(test::TestRun& t, const std::string& arguments) {
  t.fresh();
  t.config("4,1,100\nvoice\n");
  t.dir.write("SONG.KAR", toneSong());
  const RunResult result = t.runCommand(arguments + "SONG.KAR 1");
  EXPECT_EQ(result.status, ExitStatus::Ok) << result.diagnostic;
  const std::string wave = t.dir.read("OUT.WAV");
  return wave.size() > 44 ? wave.substr(44) : "";
}

TEST(SpeechRoom, TheMusicMakesRoomWhileAWordSoundsAndComesBackAfterIt) {
  test::TestRun t;
  const std::size_t wordEnd = wordStart + writeVoiceTree(t.dir, rate);
  const std::string plain = render(t, "");
  const std::string clear = render(t, "--clear-speech ");
  ASSERT_EQ(clear.size(), plain.size());  // the song's length is unchanged
  ASSERT_GT(clear.size(), wordEnd + rate / 2);

  const double tone = mixerHz(124), presence = mixerHz(102), melody = mixerHz(65);
  const std::size_t before = wordStart - window - rate / 20;
  const double toneBefore = levelAt(clear, before, tone);
  const double presenceBefore = levelAt(clear, before, presence);
  const double melodyBefore = levelAt(clear, before, melody);
  // Ducked from 10 ms into the word to its end.
  for (std::size_t at = wordStart + rate / 100; at + window <= wordEnd; at += window / 2) {
    EXPECT_NEAR(levelAt(clear, at, tone) - toneBefore, -12, 1) << at;
    EXPECT_NEAR(levelAt(clear, at, presence) - presenceBefore, -30, 1.5) << at;
    EXPECT_LT(levelAt(clear, at, melody) - melodyBefore, -24) << at;
  }
  // Back within 200 ms of the word's end.
  const std::size_t after = wordEnd + rate / 5;
  EXPECT_NEAR(levelAt(clear, after, tone) - toneBefore, 0, 1);
  EXPECT_NEAR(levelAt(clear, after, presence) - presenceBefore, 0, 1);
  EXPECT_NEAR(levelAt(clear, after, melody) - melodyBefore, 0, 1);

  // The word starts where it starts without the option, near full scale, and nothing clips.
  const auto loudest = [](const std::string& s, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to; ++i) {
      peak = std::max(peak, std::abs(static_cast<unsigned char>(s[i]) - 128));
    }
    return peak;
  };
  EXPECT_LT(loudest(clear, wordStart - 200, wordStart), 40);
  EXPECT_GT(loudest(clear, wordStart, wordStart + 200), 60);
  EXPECT_GE(loudest(clear, wordStart, wordEnd), 95);
  EXPECT_LT(loudest(clear, 0, clear.size()), 128);
  EXPECT_EQ(std::count(clear.begin(), clear.end(), '\xff'), 0);
}

}  // namespace
}  // namespace kelvoran
