// Clear speech: the speech follows the melody's pitch by pitch-synchronous overlap-add and
// keeps its length, and its quieter sounds are brought up; measured on what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "speech/clear_speech.h"
#include "support/pitch.h"

namespace kelvoran {
namespace {

constexpr int rate = 22050;
constexpr double recordedHz = 100;  // about the pitch of the speech tree's voice

// A vowel-like recording: harmonics of `hz` falling by 1/k, swelling in and out over 20 ms.
std::vector<float> voicedRecording(double hz, int length) {
  std::vector<float> s(static_cast<std::size_t>(length));
  for (int n = 0; n < length; ++n) {
    double v = 0;
    for (int k = 1; k <= 12; ++k) v += 40.0 / k * std::sin(2 * std::numbers::pi * k * hz * n / rate);
    const double edge = std::min({1.0, n / 441.0, (length - 1 - n) / 441.0});
    s[static_cast<std::size_t>(n)] = static_cast<float>(v * edge);
  }
  return s;
}

std::vector<double> playAt(const std::vector<float>& recording, double factor) {
  PsolaVoice voice;
  appendToPsola(voice, recording, findPitchMarks(recording));
  restartPsola(voice);
  std::vector<double> out;
  while (const auto sample = nextPsolaSample(voice, factor)) out.push_back(*sample);
  return out;
}

// The samples from the first to the last 10 ms whose level is within 20 dB of the loudest.
double soundingLength(const std::vector<double>& s) {
  constexpr std::size_t block = 220;
  std::vector<double> rms;
  for (std::size_t at = 0; at + block <= s.size(); at += block) {
    double sum = 0;
    for (std::size_t i = at; i < at + block; ++i) sum += s[i] * s[i];
    rms.push_back(std::sqrt(sum / block));
  }
  const double loudest = *std::max_element(rms.begin(), rms.end());
  const auto loud = [&](double level) { return level > loudest / 10; };
  const auto first = std::find_if(rms.begin(), rms.end(), loud);
  const auto last = std::find_if(rms.rbegin(), rms.rend(), loud);
  return static_cast<double>((rms.rend() - last) - (first - rms.begin())) * block;
}

double pitchOf(const std::vector<double>& s) {
  constexpr std::size_t size = 8192;
  const auto partials = test::partialsOf(s, (s.size() - size) / 2, size, rate, 3000);
  return test::commonFundamental(partials, 50, static_cast<double>(rate) / size);
}

TEST(ClearSpeech, TheMelodysPitchChangesThePitchOfTheSpeechButNotItsLength) {
  const std::vector<float> recording = voicedRecording(recordedHz, rate / 2);
  std::vector<double> source(recording.begin(), recording.end());
  struct Case {
    const char* note;
    int speechPitch;  // of the folded note, as the speech channel sets it
  };
  for (const Case c : {Case{"C4", 262}, Case{"F4", 349}, Case{"A4", 440}}) {
    const double factor = c.speechPitch / 350.0;
    const std::vector<double> out = playAt(recording, factor);
    EXPECT_EQ(out.size(), recording.size()) << c.note;
    EXPECT_NEAR(soundingLength(out) / soundingLength(source), 1, 0.02) << c.note;
    const double expected = recordedHz * factor;
    EXPECT_NEAR(test::centsFrom(pitchOf(out), expected), 0, 20) << c.note << ": " << pitchOf(out);
  }
}

TEST(ClearSpeech, AtTheReferencePitchTheRecordingComesOutAsItIs) {
  // The grains of a steady voice, laid down where they were cut, add up to the recording.
  const std::vector<float> recording = voicedRecording(recordedHz, rate / 4);
  const std::vector<double> out = playAt(recording, 1.0);
  ASSERT_EQ(out.size(), recording.size());
  double error = 0, level = 0;
  for (std::size_t i = 1000; i + 1000 < out.size(); ++i) {
    error += (out[i] - recording[i]) * (out[i] - recording[i]);
    level += recording[i] * recording[i];
  }
  EXPECT_LT(10 * std::log10(error / level), -30);
}

TEST(ClearSpeech, AQuieterSoundOfATextComesHalfAsFarDownAndTheLoudestNearFullScale) {
  // A loud vowel and one 12 dB quieter, joined as a text's phonemes are.
  const std::vector<float> loud = voicedRecording(recordedHz, rate / 5);
  std::vector<float> quiet = loud;
  for (float& v : quiet) v /= 4;
  ClearSpeech clear;
  appendToPsola(clear.voice, loud, findPitchMarks(loud));
  appendToPsola(clear.voice, quiet, findPitchMarks(quiet));
  startClearSpeech(clear);
  std::vector<double> out;
  while (out.size() < 2 * loud.size()) out.push_back(nextClearSpeechValue(clear, 350));
  EXPECT_TRUE(clear.sounding);
  EXPECT_EQ(nextClearSpeechValue(clear, 350), 0);  // as long as the recordings, no longer
  EXPECT_FALSE(clear.sounding);

  const auto level = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += out[i] * out[i];
    return 10 * std::log10(sum / static_cast<double>(to - from));
  };
  const std::size_t half = loud.size();
  EXPECT_NEAR(level(half + 1000, 2 * half - 1000) - level(1000, half - 1000), -6, 1);
  double peak = 0;
  for (const double v : out) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 118, 6);
}

TEST(ClearSpeech, PitchMarksFallOnePeriodApartInAVoiceAndEvenlyInANoise) {
  const std::vector<float> voiced = voicedRecording(recordedHz, rate / 4);
  const std::vector<PitchMark> marks = findPitchMarks(voiced);
  int inner = 0;
  for (std::size_t i = 1; i < marks.size(); ++i) {
    if (marks[i].position < 1000 || marks[i].position > static_cast<int>(voiced.size()) - 1000) continue;
    ++inner;
    EXPECT_TRUE(marks[i].voiced);
    EXPECT_NEAR(marks[i].position - marks[i - 1].position, rate / recordedHz, 2) << i;
  }
  EXPECT_GE(inner, 15);

  std::vector<float> noise(rate / 4);
  unsigned state = 1;
  for (float& v : noise) {
    state = state * 1103515245 + 12345;
    v = static_cast<float>(static_cast<int>((state >> 16) % 81) - 40);
  }
  for (const PitchMark& mark : findPitchMarks(noise)) EXPECT_FALSE(mark.voiced) << mark.position;
}

}  // namespace
}  // namespace kelvoran
