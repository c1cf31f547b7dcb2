// FM notes through the real software chip: heard at their pitch on the side their channel
// selects, and captured as a VGM file that a second player reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "devices/opl.h"
#include "platform/software_opl3.h"
#include "platform/vgm_capture.h"
#include "platform/wave_audio_file.h"
#include "support/test_run.h"
#include "support/wave_reader.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// A plain sine: the carrier at full attack and sustain, the modulator silenced.
constexpr FmInstrument sineInstrument{
    {'S', 'I', 'N', 'E', ' ', ' ', ' ', ' '},
    {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x00}};

constexpr std::size_t rate = 44100;

struct FmSound : ::testing::Test {
  static constexpr int silentRecord = 100;
  static constexpr int busyChannel = 15;
  test::TestRun t;

  kelvoran::Run& run() { return t.run(); }
  // The loader's chip set-up, then one note of 0.5 s and a short silence after it.
  void playOneNote(int channel, int busyVoices) {
    kelvoran::Run& p = run();
    test::useOutput(p, OutputMode::Fm);
    p.fmBank[49] = sineInstrument;
    p.instruments.gmInstruments[0].fmNumber = 46;
    p.instruments.drumMap[69] = 46;  // the drum channel plays the same record
    p.device->startUp();  // the audio output opens, the chip is reset
    p.device->initialise();
    // The busy voices are taken by notes of an all-zero record, keyed off on the chip before
    // any sound is made; the voices stay taken.
    p.fmBank[silentRecord] = FmInstrument{};
    p.channels.setFmInstrument(busyChannel, silentRecord);
    for (int v = 0; v < busyVoices; ++v) {
      ASSERT_TRUE(p.device->noteOn(busyChannel, 20 + v, 127));
      p.chip->keyOff(v);
    }
    p.services.opl->settle();  // their writes take no time of the note's
    p.device->noteOn(channel, 69, 127);
    p.device->passSeconds(0.5);
    p.chip->keyOffAll();
    p.device->passSeconds(0.1);
  }
};

// Both chip cores: the exact one and the faster one agree on pitch, side and timing.
TEST_F(FmSound, NoteA4SoundsAt440HzOnTheSidesItsChannelSelects) {
  struct Case {
    int channel;
    int busyVoices;  // voices taken before the note, so it lands on voice busyVoices
    bool left, right;
  };
  const Case cases[] = {{0, 0, true, false}, {1, 0, false, true}, {2, 0, true, true},
                        {9, 0, true, true},  {3, 12, true, false}, {4, 17, false, true}};
  for (const OplCore core : {OplCore::Nuked, OplCore::Dosbox}) {
    for (const Case& c : cases) {
      t.fresh();
      SoftwareOpl3 chip(core);
      WaveAudioFile wav(t.dir.path() / "fm.wav");
      run().services.opl = &chip;
      run().services.audio = &wav;
      playOneNote(c.channel, c.busyVoices);
      ASSERT_EQ(wav.close(), "");

      const test::StereoWave w = test::readStereoWave(t.dir.read("fm.wav"));
      ASSERT_TRUE(w.valid) << w.problem;
      ASSERT_EQ(w.rate, 44100);
      EXPECT_EQ(w.left.size(), 6 * rate / 10);
      const std::string what = std::string(core == OplCore::Nuked ? "nuked" : "dosbox") +
                               " core, channel " + std::to_string(c.channel) + " on voice " +
                               std::to_string(c.busyVoices);
      // Between 0.1 s and 0.45 s the note sustains.
      const std::size_t from = rate / 10, to = 45 * rate / 100;
      for (const auto& [heard, samples] : {std::pair{c.left, &w.left}, std::pair{c.right, &w.right}}) {
        if (heard) {
          EXPECT_GT(test::rms(*samples, from, to), 0.05) << what;
          EXPECT_NEAR(test::risingCrossingFrequency(*samples, from, to, 44100), 440.0, 4.4) << what;
        } else {
          EXPECT_EQ(test::rms(*samples, 0, samples->size()), 0.0) << what;
        }
      }
      const auto& heard = c.left ? w.left : w.right;
      // The note starts at once: the chip's set-up writes do not hold it back.
      const auto first = std::find_if(heard.begin(), heard.end(), [](double s) { return s != 0; });
      EXPECT_LT(first - heard.begin(), 100) << what;
      // Keyed off, the note dies away within the last 0.1 s.
      EXPECT_LT(test::rms(heard, w.left.size() - rate / 50, w.left.size()), 0.005) << what;
    }
  }
}

TEST_F(FmSound, TheVgmCaptureOfANotePlaysInASecondPlayer) {
  if (std::system("command -v adplay >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "adplay is not installed (Debian package adplay)";
  }
  VgmCapture vgm(t.dir.path() / "fm.vgm");
  run().services.oplCapture = &vgm;
  playOneNote(1, 0);
  ASSERT_EQ(vgm.close(), "");

  // The second player's own Nuked OPL3 keeps the stereo sides apart.
  const std::string command = "cd '" + t.dir.path().string() +
                              "' && adplay -o -e nuked -O disk -d out.wav fm.vgm >adplay.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << t.dir.read("adplay.txt");
  const test::StereoWave w = test::readStereoWave(t.dir.read("out.wav"));
  ASSERT_TRUE(w.valid) << w.problem << "\n" << t.dir.read("adplay.txt");
  ASSERT_GE(w.right.size(), rate / 2);
  const std::size_t from = rate / 10, to = 45 * rate / 100;
  EXPECT_GT(test::rms(w.right, from, to), 0.05);
  EXPECT_NEAR(test::risingCrossingFrequency(w.right, from, to, w.rate), 440.0, 4.4);
  EXPECT_EQ(test::rms(w.left, 0, w.left.size()), 0.0);  // channel 1: output B only
}

}  // namespace
}  // namespace kelvoran
