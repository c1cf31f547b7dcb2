// The audio output as a WAV file.
#include "platform/wave_audio_file.h"

#include <gtest/gtest.h>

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
  EXPECT_TRUE(wav.open());
  wav.play(ramp, 3);
  // A play of no samples must leave both the file and the ramp where they were.
  wav.play(ramp, 0);
  wav.play(ramp, 10000);  // more than one block at a time
  ASSERT_EQ(wav.close(), "");
  const test::StereoWave w = test::readStereoWave(dir.read("out.wav"));
  ASSERT_TRUE(w.valid) << w.problem;
  EXPECT_EQ(w.rate, 44100);
  ASSERT_EQ(w.left.size(), 10003u);
  // The ramp runs on from play to play, so frame i holds i on the left and -i on the right. A
  // block lost or repeated would shift the values after it. Scaling by 32768 gives back the whole
  // 16-bit sample.
  for (std::size_t i = 0; i < w.left.size(); i += 997) {
    EXPECT_EQ(w.left[i] * 32768, static_cast<double>(i));
    EXPECT_EQ(w.right[i] * 32768, -static_cast<double>(i));
  }
}

TEST(WaveAudioFile, AnUnusedOutputWritesNothingAndAnUnwritableOneIsAFatalError) {
  test::TempDir dir;
  {
    // The output is never opened, and the inner scope destroys it before the file is looked for.
    WaveAudioFile unused(dir.path() / "unused.wav");
    EXPECT_EQ(unused.close(), "");
  }
  EXPECT_FALSE(dir.exists("unused.wav"));
  WaveAudioFile bad(dir.path() / "no-such-dir" / "out.wav");
  EXPECT_THROW(bad.open(), FatalError);
}

}  // namespace
}  // namespace kelvoran
