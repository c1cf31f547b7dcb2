// Register access of the FM chip: the write routines, the reset, the FM-mode set-up, and
// waits played as samples.
#include "devices/opl.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/opl_fakes.h"
#include "support/test_run.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

using test::OplEvent;
using test::OplWrites;

struct OplAccess : ::testing::Test {
  test::TestRun t;
  test::RecordingOplPort port;
  test::RecordingOplCapture capture;
  test::RecordingAudioOutput audio;

  OplAccess() { attach(); }
  void attach() {
    t.run().services.opl = &port;
    t.run().services.oplCapture = &capture;
    t.run().services.audio = &audio;
  }
  kelvoran::Run& run() { return t.run(); }
  OplChip chip{port, capture};  // the chip alone, on the recording port
};

OplWrites clears(int first, int last, int arrayBit) {
  OplWrites writes;
  for (int reg = first; reg <= last; ++reg) writes.emplace_back(arrayBit | reg, 0);
  return writes;
}

TEST_F(OplAccess, WritesCarryOnlyTheLowBytesToTheirArray) {
  chip.write0(0xA0, 0x44);
  chip.write0(0x1B0, 257);
  chip.write1(0x05, 0x01);
  chip.write1(0xC8, 0x130);
  const OplWrites expected = {{0xA0, 0x44}, {0xB0, 0x01}, {0x105, 0x01}, {0x1C8, 0x30}};
  EXPECT_EQ(port.writes, expected);
  EXPECT_EQ(capture.writes, expected);  // the capture sees every write too
}

TEST_F(OplAccess, ResetClearsRegisters00hToF5hOfArray0Only) {
  chip.reset();
  EXPECT_EQ(port.writes, clears(0x00, 0xF5, 0));
  EXPECT_EQ(port.writes.size(), 246u);
}

TEST_F(OplAccess, FmModeClearsBothArraysFrom01hThenSwitchesOnOpl3AndWaveforms) {
  chip.initFmMode();
  OplWrites expected = clears(0x01, 0xF5, 0);
  const OplWrites array1 = clears(0x01, 0xF5, 0x100);
  expected.insert(expected.end(), array1.begin(), array1.end());
  expected.emplace_back(0x105, 0x01);
  expected.emplace_back(0x01, 0x20);
  EXPECT_EQ(port.writes, expected);
}

TEST_F(OplAccess, OnlyTheFmAndSpeakerStartUpsOpenTheAudioOutput) {
  for (const OutputMode mode : {OutputMode::Fm, OutputMode::Mpu401, OutputMode::PcSpeaker, OutputMode::WaveFile}) {
    audio = {};
    t.fresh();
    attach();
    test::useOutput(run(), mode);
    run().chip->reset();  // the loader's reset, in every mode
    EXPECT_EQ(audio.opens, 0) << mode;
    run().device->startUp();
    EXPECT_EQ(audio.opens, mode == OutputMode::Fm || mode == OutputMode::PcSpeaker ? 1 : 0) << mode;
  }
}

// Waits in FM mode: each becomes whole samples, counted over the run so they never drift.
struct FmWaits : OplAccess {
  std::vector<OplEvent> log;
  FmWaits() {
    test::useOutput(run(), OutputMode::Fm);
    port.log = &log;
    audio.log = &log;
    audio.open();
  }
  std::int64_t played() const {
    std::int64_t sum = 0;
    for (auto frames : audio.plays) sum += frames;
    return sum;
  }
};

TEST_F(FmWaits, EachWaitPlaysItsSamplesWithoutDrift) {
  for (int i = 0; i < 3; ++i) run().device->passSeconds(1.0 / 3.0);
  EXPECT_EQ(played(), 44100);
  EXPECT_EQ(capture.waits, (std::vector<std::int64_t>{14700, 14700, 14700}));
  // A thousand waits of 1/1000 s (44.1 samples each) add up to one second exactly.
  for (int i = 0; i < 1000; ++i) run().device->passSeconds(0.001);
  EXPECT_EQ(played(), 2 * 44100);
  EXPECT_EQ(t.clock.slept, 0.0);  // the audio output paces, not the clock
}

// The device's stream asks the chip's own sound for every frame up to the event time and for
// no frame past it, so the next event's writes are heard from their own frame on.
TEST_F(FmWaits, TheStreamRendersTheChipsSoundUpToTheEventTime) {
  test::SilentSource chipSound;
  port.heard = &chipSound;
  run().device->passSeconds(0.25);
  EXPECT_EQ(chipSound.frames, 11025);
  for (int i = 0; i < 1000; ++i) run().device->passSeconds(0.001);
  EXPECT_EQ(chipSound.frames, 11025 + 44100);
  EXPECT_EQ(played(), chipSound.frames);
}

TEST_F(FmWaits, LongWaitsArePlayedInSlicesThatLetTheScreenFollow) {
  const int showsBefore = t.view.shows;
  run().device->passSeconds(1.0);
  EXPECT_EQ(played(), 44100);
  for (auto frames : audio.plays) EXPECT_LE(frames, 44100 / 30);
  EXPECT_GE(t.view.shows - showsBefore, 30);
}

TEST_F(FmWaits, RegisterWritesLandBetweenTheSamplesOfTheWaitsAroundThem) {
  run().device->passSeconds(0.01);
  run().chip->write0(0xB0, 0x32);
  run().device->passSeconds(0.02);
  run().chip->write1(0xB0, 0x00);
  const std::vector<OplEvent> expected = {{-1, 441}, {0xB0, 0x32}, {-1, 882}, {0x1B0, 0x00}};
  EXPECT_EQ(log, expected);
}

TEST_F(FmWaits, SpeedKeysScaleTheSamplesOfADeltaTime) {
  Timing& timing = run().timing;
  run().timing.division = 96;
  timing.tempoBpm = 120;
  timing.deltaTicks = 96;  // half a second
  timing.delayLoops = 1000000;
  run().device->passDelta(run().timing.deltaTicks);
  for (int i = 0; i < 10; ++i) speedKey(run().timing, '-');  // delayLoops 1,104,622
  run().device->passDelta(run().timing.deltaTicks);
  EXPECT_EQ(capture.waits, (std::vector<std::int64_t>{22050, 24357}));
}

TEST_F(FmWaits, AStopRequestEndsAWaitEarly) {
  t.keyboard.stop = true;
  run().device->passSeconds(2.0);
  EXPECT_EQ(played(), 0);
}

TEST_F(FmWaits, WithoutAnAudioDeviceWaitsKeepTimeOnTheClockAndAreStillCaptured) {
  audio.opened = false;
  run().device->passSeconds(0.5);
  EXPECT_TRUE(audio.plays.empty());
  EXPECT_DOUBLE_EQ(t.clock.slept, 0.5);
  EXPECT_EQ(capture.waits, (std::vector<std::int64_t>{22050}));
}

TEST_F(FmWaits, OtherModesNeverPlayOrCaptureWaits) {
  t.fresh();
  attach();
  test::useOutput(run(), OutputMode::Mpu401);
  run().device->passSeconds(0.5);
  EXPECT_TRUE(audio.plays.empty());
  EXPECT_TRUE(capture.waits.empty());
  EXPECT_DOUBLE_EQ(t.clock.slept, 0.5);
}

}  // namespace
}  // namespace kelvoran
