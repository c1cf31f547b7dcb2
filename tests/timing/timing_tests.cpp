#include "timing/timing.h"

#include <gtest/gtest.h>

#include "support/test_run.h"

namespace kelvoran {
namespace {

struct TimingTest : ::testing::Test {
  test::TestRun t;
  kelvoran::Run& p = t.run();
  void SetUp() override { SetUpFor(p); }
  static void SetUpFor(kelvoran::Run& run) {
    test::useOutput(run, OutputMode::None);
    run.timing.division = 96;
    run.timing.tempoBpm = 120;
    run.timing.delayLoops = 1000000;
  }
};

TEST_F(TimingTest, SpeedKeysScaleTheDelayByOnePercentRoundedEachPress) {
  struct Case {
    std::int32_t start;
    int key;
    int presses;
    std::int32_t result;
  };
  const Case cases[] = {
      {1000000, '-', 10, 1104622}, {1000000, '+', 10, 904382}, {1000000, '=', 10, 904382},
      {150, '+', 1, 149},          {50, '+', 5, 50},           {50, '-', 1, 50},
      {1000000, 'x', 3, 1000000},  {1000000, ' ', 1, 1000000},
  };
  for (const auto& c : cases) {
    p.timing.delayLoops = c.start;
    for (int i = 0; i < c.presses; ++i) speedKey(p.timing, c.key);
    EXPECT_EQ(p.timing.delayLoops, c.result) << c.start << " " << static_cast<char>(c.key);
  }
}

TEST_F(TimingTest, TempoEventsConvertMicrosecondsPerQuarterNote) {
  tempoFromEvent(p.timing, 500000);
  EXPECT_EQ(p.timing.tempoBpm, 120.0f);
  tempoFromEvent(p.timing, 428571);
  EXPECT_EQ(p.timing.tempoBpm, 140.00013732910156f);
  tempoFromEvent(p.timing, 0);
  EXPECT_EQ(p.timing.tempoBpm, 140.00013732910156f);
}

TEST_F(TimingTest, WaitLengthFollowsDivisionTempoAndCompensation) {
  p.timing.deltaTicks = 96;
  EXPECT_EQ(waitLoops(p.timing, p.timing.division, p.timing.deltaTicks), 500000);
  p.timing.waitCompensation = 0.0222222228f;
  EXPECT_EQ(waitLoops(p.timing, p.timing.division, p.timing.deltaTicks), 477778);
  p.timing.waitCompensation = 0;
  p.timing.tempoBpm = 96;  // no tempo event: a quarter note at division 96 lasts 0.625 s
  EXPECT_EQ(waitLoops(p.timing, p.timing.division, p.timing.deltaTicks), 625000);
  p.timing.division = 480;
  p.timing.tempoBpm = 480;
  p.timing.deltaTicks = 480;
  EXPECT_EQ(waitLoops(p.timing, p.timing.division, p.timing.deltaTicks), 125000);
}

TEST_F(TimingTest, WaitSleepsTheScaledTimeAndUsesUpTheCompensation) {
  p.timing.deltaTicks = 96;
  p.timing.delayLoops = 1010000;  // one press of "-"
  p.device->passDelta(p.timing.deltaTicks);
  EXPECT_NEAR(t.clock.slept, 0.505, 1e-9);
  p.timing.waitCompensation = 0.0222222228f;
  p.timing.deltaTicks = 0;  // a zero delta keeps the compensation for the next wait
  p.device->passDelta(p.timing.deltaTicks);
  EXPECT_FLOAT_EQ(p.timing.waitCompensation, 0.0222222228f);
  p.timing.delayLoops = 1000000;
  p.timing.deltaTicks = 96;
  p.device->passDelta(p.timing.deltaTicks);
  EXPECT_NEAR(t.clock.slept, 0.505 + 0.477778, 1e-9);
  EXPECT_EQ(p.timing.waitCompensation, 0);
}

TEST_F(TimingTest, AWaitShorterThanTheCompensationIsSkipped) {
  p.timing.deltaTicks = 1;
  p.timing.waitCompensation = 0.5f;
  p.device->passDelta(p.timing.deltaTicks);
  EXPECT_EQ(t.clock.slept, 0);
  EXPECT_EQ(p.timing.waitCompensation, 0);
}

TEST_F(TimingTest, RestsOfAnyLengthWaitTheirWholeTime) {
  struct Case {
    float ticks;  // at division 96 and 120 quarter notes a minute: 192 ticks a second
    std::int32_t delayLoops;
    double seconds;
  };
  const Case cases[] = {
      {96.0f * 2 * 60 * 20, 1000000, 1200.0},
      {96.0f * 2 * 3600 * 3, 1000000, 3 * 3600.0},
      {96.0f * 2 * 60, 2000000, 120.0},  // after many presses of "-": twice as long
  };
  for (const auto& c : cases) {
    p.timing.delayLoops = c.delayLoops;
    p.timing.deltaTicks = c.ticks;
    const double before = t.clock.slept;
    p.device->passDelta(p.timing.deltaTicks);
    EXPECT_NEAR(t.clock.slept - before, c.seconds, c.seconds * 1e-12) << c.ticks << " " << c.delayLoops;
  }
}

TEST_F(TimingTest, EscapeEndsAWaitWithinAFrameAndOtherKeysDoNot) {
  t.keyboard.keys = {'+', '-', ' '};
  p.device->passSeconds(2);
  EXPECT_DOUBLE_EQ(t.clock.slept, 2.0);

  t.keyboard.escapeClock = &t.clock;
  t.keyboard.escapeAt = t.clock.steady + 5;
  p.device->passSeconds(3600);
  EXPECT_GE(t.clock.slept, 2.0 + 5);
  EXPECT_LT(t.clock.slept, 2.0 + 5 + 0.05);
  // The keys pressed before it are still read first, one per event step.
  for (const int key : {int{'+'}, int{'-'}, int{' '}, Keyboard::Escape}) EXPECT_EQ(t.keyboard.poll(), key);
}

// Space during a wait: the clock of the song stops until Space again, and the rest of the wait
// follows, however long the pause; an end key or a stop during the pause ends it, and the wait.
TEST_F(TimingTest, SpaceInAWaitPausesItAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::vector<test::ScriptedKeyboard::Press> presses;  // seconds into the wait
    bool stopAt8;
    double slept;  // a key is seen up to a frame (1/30 s) or a pause's poll (0.05 s) late
    std::vector<int> keysLeft;
  };
  const Case cases[] = {
      {"pause 5 s", {{1, ' '}, {6, ' '}}, false, 3 + 5, {}},
      {"keys around it stay", {{0.5, '+'}, {1, ' '}, {1.5, '-'}, {6, ' '}}, false, 3 + 5, {'+', '-'}},
      {"pause and resume at once", {{1, ' '}, {1, ' '}}, false, 3, {}},
      {"q ends the pause", {{1, ' '}, {4, 'q'}}, false, 4, {'q'}},
      {"Escape ends the pause", {{1, ' '}, {4, Keyboard::Escape}}, false, 4, {Keyboard::Escape}},
      {"a stop ends the pause", {{1, ' '}}, true, 8, {}},
  };
  for (const Case& c : cases) {
    t.fresh();
    kelvoran::Run& run = t.run();
    SetUpFor(run);
    t.keyboard.pressClock = &t.clock;
    const double start = t.clock.steady;
    const double sleptBefore = t.clock.slept;
    for (const auto& press : c.presses) t.keyboard.presses.push_back({start + press.at, press.key});
    int pauses = 0;
    waitOnClock(run.timing, run.services, run.console, 3, [&] {
      ++pauses;
      while (!waitInterrupted(t.keyboard) && !t.keyboard.takeWaitingSpace()) {
        if (c.stopAt8 && t.clock.steady >= start + 8) t.keyboard.stop = true;
        t.clock.sleepUntil(t.clock.steady + 0.05);
      }
    });
    EXPECT_EQ(pauses, 1) << c.what;
    EXPECT_NEAR(t.clock.slept - sleptBefore, c.slept, 0.09) << c.what;
    t.keyboard.stop = false;
    std::vector<int> left;
    for (int key = t.keyboard.poll(); key != Keyboard::None; key = t.keyboard.poll()) left.push_back(key);
    EXPECT_EQ(left, c.keysLeft) << c.what;
  }
}

TEST_F(TimingTest, SpeedIsShownInPerCentOfTheSpeedAtStart) {
  EXPECT_EQ(speedPercent(p.timing), 100);
  for (int i = 0; i < 4; ++i) speedKey(p.timing, '+');
  EXPECT_EQ(speedPercent(p.timing), 104);  // 1000000 / 960596
  for (int i = 0; i < 8; ++i) speedKey(p.timing, '-');
  EXPECT_EQ(speedPercent(p.timing), 96);
}

TEST_F(TimingTest, WaitsRunFromDeadlineToDeadlineSoWorkBetweenThemDoesNotDrift) {
  p.device->passSeconds(0.5);
  t.clock.steady += 0.1;  // drawing and device writes between two waits
  p.device->passSeconds(0.5);
  EXPECT_NEAR(t.clock.steady, 1001.0, 1e-9);
  t.clock.steady += 5;  // far behind (the process was stopped): start afresh
  p.device->passSeconds(0.5);
  EXPECT_NEAR(t.clock.steady, 1006.5, 1e-9);
}

TEST_F(TimingTest, AStopRequestEndsAWaitAtOnce) {
  t.keyboard.stop = true;
  p.device->passSeconds(100);
  EXPECT_EQ(t.clock.slept, 0);
}

}  // namespace
}  // namespace kelvoran
