// The speech file played at the speech channel's pitch: bytes held or skipped, never filtered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/run.h"
#include "speech/speech_assembly.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

struct SpeechPlayback : ::testing::Test {
  test::TempDir dir;
  Speech speech;

  // A speech file whose byte i is i mod 251, so a returned byte tells how far playback is.
  void speechFileOf(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(i % 251);
    speech.speechFile.open(dir.write(speechFileName, bytes));
    speech.speechReady = 1;
  }

  std::vector<int> play(int pitch, int samples) {
    std::vector<int> out;
    for (int i = 0; i < samples; ++i) out.push_back(nextSpeechByte(speech, pitch));
    return out;
  }
};

// How many bytes the file had advanced by each returned byte, -1 where none was read.
std::vector<int> steps(const std::vector<int>& bytes) {
  std::vector<int> result;
  int last = -1;
  for (int b : bytes) {
    if (b < 0) {
      result.push_back(-1);
      continue;
    }
    result.push_back((b - last + 251) % 251);
    last = b;
  }
  return result;
}

int count(const std::vector<int>& values, int value) {
  return static_cast<int>(std::count(values.begin(), values.end(), value));
}

TEST_F(SpeechPlayback, NoPitchYetReadsNothing) {
  speechFileOf(100);
  EXPECT_EQ(count(play(0, 1000), -1), 1000);
  EXPECT_EQ(play(350, 1), (std::vector<int>{0}));  // the file is still at its first byte
}

TEST_F(SpeechPlayback, RatesBelowOneHoldAndAboveOneSkip) {
  // Notes 65, 60 and 74 of the speech channel: rates 0.9971, 0.7486 and 1.6771.
  for (const int pitch : {349, 262, 587}) {
    speech = Speech{};
    speechFileOf(10000);
    const int samples = 3000;
    const double rate = pitch / 350.0;
    const std::vector<int> s = steps(play(pitch, samples));
    const int held = count(s, -1);     // read no byte: the mixer keeps the last value
    const int skipped = count(s, 2);   // read two bytes and play the second
    EXPECT_EQ(held + count(s, 1) + skipped, samples) << pitch;  // never more than two
    // Bytes read by then: every whole position up to samples * rate.
    const double read = std::ceil(samples * rate);
    if (rate < 1) {
      EXPECT_NEAR(held, samples - read, 1) << pitch;
      EXPECT_EQ(skipped, 0) << pitch;
    } else {
      EXPECT_EQ(held, 0) << pitch;
      EXPECT_NEAR(skipped, read - samples, 1) << pitch;
    }
  }
}

TEST_F(SpeechPlayback, AnExhaustedFileGivesNothingAndTheCountersWrap) {
  speechFileOf(3);
  const std::vector<int> bytes = play(587, 40000);
  EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 3), (std::vector<int>{1, -1, -1}));
  EXPECT_EQ(count(bytes, -1), 39999);
  // 40000 samples at 1.6771 would have reached 67085 without the wrap.
  EXPECT_LE(speech.speechTargetPos, 30000.0f + 587.0f / 350);
  EXPECT_LE(speech.speechReadPos, 30001.0f);
}

TEST_F(SpeechPlayback, WrappingTheCountersKeepsTheFilePosition) {
  speechFileOf(40000);
  const std::vector<int> bytes = play(350, 40000);  // exactly one byte per sample
  EXPECT_EQ(count(steps(bytes), 1), 40000);  // every byte in turn, none again
  EXPECT_EQ(bytes.back(), 39999 % 251);
  EXPECT_LT(speech.speechReadPos, 10000.0f);  // wrapped once
}

}  // namespace
}  // namespace kelvoran
