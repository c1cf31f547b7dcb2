// FM mode run as a user runs it: the real program, the real chip, the audio output and the
// register capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "support/run_program.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using Bytes = std::string;

Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// A format-0 file at 120 beats a minute, 96 ticks a beat: A4 on channel 1 for half a second,
// then `restTicks` of silence before the end of the track.
Bytes songWithOneNote(int restTicks) {
  Bytes track = bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 69, 100, 0x60,
                       0x80, 69, 0});
  // The rest as a variable-length delta.
  Bytes delta;
  for (int v = restTicks; ; v >>= 7) {
    delta.insert(delta.begin(), static_cast<char>((v & 0x7F) | (delta.empty() ? 0 : 0x80)));
    if (v < 0x80) break;
  }
  track += delta + bytes({0xFF, 0x2F, 0x00});
  const auto n = track.size();
  return bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
                static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)}) +
         track;
}

struct FmPlayback : ::testing::Test {
  test::TempDir dir;
  FmPlayback() { dir.write("KELVORAN.CFG", "1,0,100\nspeech\n"); }
};

TEST_F(FmPlayback, AFileRenderingAndTheCaptureHoldEveryWaitAndNoteWithoutRealTimeWaiting) {
  // Half a second of note and a minute of rest: played in real time this would be
  // killed by the time limit.
  dir.write("SONG.MID", songWithOneNote(96 * 120));
  const test::Outcome o = runKelvoran(dir, "SONG.MID", "",
                                      "KELVORAN_AUDIO_FILE=out.wav KELVORAN_OPL_VGM=out.vgm", 30);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::withoutProgress(o.err), "");
  EXPECT_NE(o.err.find("100.0 % read"), std::string::npos) << o.err;  // a render says how far it is
  const test::StereoWave w = test::readStereoWave(dir.read("out.wav"));
  ASSERT_TRUE(w.valid) << w.problem;
  const std::size_t frames = w.left.size();
  // 0.5 s + 60 s, as the calibrated delay measures them (its rounding is a few parts in ten
  // million).
  EXPECT_NEAR(static_cast<double>(frames), 44100 * 60.5, 10);

  const std::string vgm = dir.read("out.vgm");
  ASSERT_GT(vgm.size(), 0x80u);
  EXPECT_EQ(vgm.substr(0, 4), "Vgm ");
  EXPECT_EQ(test::le(vgm, 0x18, 4), frames);  // the capture waited every sample played
  // OPL3 mode on, then A4 keyed on in voice 0: 580 in block 4.
  EXPECT_NE(vgm.find(bytes({0x5F, 0x05, 0x01, 0x5E, 0x01, 0x20})), std::string::npos);
  EXPECT_NE(vgm.find(bytes({0x5E, 0xA0, 0x44, 0x5E, 0xB0, 0x32})), std::string::npos);
}

// The warning names what falls silent: the FM synthesizer, or the PC speaker.
TEST_F(FmPlayback, WithoutAnAudioDeviceOneWarningLineAndTheSongKeepsTime) {
  dir.write("SONG.MID", songWithOneNote(48));  // 0.75 s
  for (const auto& [mode, silent] : {std::pair{"-M fm", "; FM playback is silent\n"},
                                     std::pair{"-M speaker", "; PC-speaker playback is silent\n"}}) {
    const auto start = std::chrono::steady_clock::now();
    const test::Outcome o = runKelvoran(dir, std::string(mode) + " SONG.MID", "", "SDL_AUDIODRIVER=no-such-driver");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.find("kelvoran: no audio device"), 0u) << o.err;
    EXPECT_NE(o.err.find(silent), std::string::npos) << o.err;
    // The speaker's tones take their own time off the waits; the FM chip keeps the song's.
    if (std::string(mode) == "-M fm") {
      EXPECT_GE(seconds, 0.75);
    }
  }
}

TEST_F(FmPlayback, AWaveFileThatCannotBeCreatedIsAFatalError) {
  dir.write("SONG.MID", songWithOneNote(0));
  const test::Outcome o = runKelvoran(dir, "SONG.MID", "", "KELVORAN_AUDIO_FILE=no/such/dir/out.wav");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");  // refused before anything is drawn
  EXPECT_NE(o.err.find("no/such/dir/out.wav"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace kelvoran
