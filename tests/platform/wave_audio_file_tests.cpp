// The audio output as a WAV file, and the mixing of its sources.
#include "platform/wave_audio_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/program_end.h"
#include "support/fakes.h"
#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using test::RampSource;

TEST(WaveAudioFile, SamplesOfManyPlaysFollowEachOtherUnderAHeaderWithTheirLength) {
  test::TempDir dir;
  RampSource ramp;
  WaveAudioFile wav(dir.path() / "out.wav");
  wav.addSource(ramp);
  EXPECT_TRUE(wav.open());
  wav.play(3);
  wav.play(0);
  wav.play(10000);  // more than one block at a time
  ASSERT_EQ(wav.close(), "");
  const test::StereoWave w = test::readStereoWave(dir.read("out.wav"));
  ASSERT_TRUE(w.valid) << w.problem;
  EXPECT_EQ(w.rate, 44100);
  ASSERT_EQ(w.left.size(), 10003u);
  for (std::size_t i = 0; i < w.left.size(); i += 997) {
    EXPECT_EQ(w.left[i] * 32768, static_cast<double>(i));
    EXPECT_EQ(w.right[i] * 32768, -static_cast<double>(i));
  }
}

TEST(WaveAudioFile, AnUnusedOutputWritesNothingAndAnUnwritableOneIsAFatalError) {
  test::TempDir dir;
  {
    WaveAudioFile unused(dir.path() / "unused.wav");
    EXPECT_EQ(unused.close(), "");
  }
  EXPECT_FALSE(dir.exists("unused.wav"));
  WaveAudioFile bad(dir.path() / "no-such-dir" / "out.wav");
  EXPECT_THROW(bad.open(), FatalError);
}

TEST(AudioMixer, SourcesAddUpAndClipAtTheSixteenBitLimits) {
  struct Case {
    int a, b;
    int left;  // the right side is the negation of each source
  };
  const Case cases[] = {{1000, 2000, 3000}, {30000, 30000, 32767}, {-30000, -30000, -32768},
                        {32767, -32767, 0}};
  for (const Case& c : cases) {
    RampSource first, second;
    first.constant = c.a;
    second.constant = c.b;
    AudioMixer mixer;
    mixer.addSource(first);
    mixer.addSource(second);
    std::vector<std::int16_t> out;
    mixer.mix(out, 4);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[6], c.left) << c.a << " + " << c.b;
    EXPECT_EQ(out[7], std::max(-32768, std::min(32767, -c.a - c.b))) << c.a << " + " << c.b;
  }
}

}  // namespace
}  // namespace kelvoran
