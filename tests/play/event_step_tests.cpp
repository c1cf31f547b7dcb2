/*
 * Feeds short MIDI byte sequences to a run and checks the voice count, sounding notes, channel
 * levels and the place where reading stopped. The Dispatch tests read and execute events directly,
 * so their bytes begin at a status byte with no delta time. The EventStep tests go through the
 * run's step, which also polls the keyboard and reads a delta time before each event. The position
 * in the file matters as much as the state, since one byte too many or too few would misread what
 * follows.
 */
#include "play/event_step.h"

#include <gtest/gtest.h>

#include "midi/readers.h"
#include "shell/keys.h"
#include "common/program_end.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<unsigned char>;
// Below 80h, so it cannot pass for a status byte. A handler that reads too far or stops short
// makes the byte returned differ from it.
constexpr int sentinel = 0x42;

// The run is replaced on each dispatchAll, so p() shows the state left by the latest call only.
struct Dispatch : ::testing::Test {
  test::TestRun t;
  // Dispatches the events one after another and returns the byte that follows them.
  int dispatchAll(Bytes events, int count, OutputMode mode = OutputMode::NoneUnpaced) {
    events.push_back(sentinel);
    // Without a fresh run, voices and running status from an earlier call in the same test would
    // carry over.
    t.fresh();
    kelvoran::Run& p = t.events(events, mode);
    // The count is of events, not bytes: a data byte passed over alone is one event too.
    for (int i = 0; i < count; ++i) executeEvent(p.events(), p.source->readEvent());
    return readByte(p.midi.file);
  }
  kelvoran::Run& p() { return t.run(); }
};

TEST_F(Dispatch, NoteOnAndOffCountVoicesAndMarkSoundingNotes) {
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40}, 1), sentinel);
  EXPECT_EQ(p().channels.voiceCount(), 1);
  EXPECT_TRUE(p().channels.noteSounding(60));
  dispatchAll({0x90, 0x3C, 0x40, 0x80, 0x3C, 0x40, 0x80, 0x3C, 0x40}, 3);
  EXPECT_EQ(p().channels.voiceCount(), 0);  // never below 0
}

// The channel's level follows its notes in every mode, as the display and the FM voices read it.
TEST_F(Dispatch, ANoteOnSetsItsChannelsLevelInEveryModeAndItsNoteOffClearsIt) {
  for (const OutputMode mode : {OutputMode::None, OutputMode::Mpu401, OutputMode::PcSpeaker,
                                OutputMode::WaveFile, OutputMode::NoneUnpaced}) {
    // The low four bits of the status are the channel, counted from 0, so 97h and 87h both address
    // channel 7.
    dispatchAll({0x97, 0x3C, 0x40}, 1, mode);
    EXPECT_EQ(p().channels.level(7), 6) << mode;
    EXPECT_TRUE(p().channels.noteSounding(60)) << mode;
    dispatchAll({0x97, 0x3C, 0x40, 0x87, 0x3C, 0x40}, 2, mode);
    EXPECT_EQ(p().channels.level(7), 0) << mode;
    EXPECT_FALSE(p().channels.noteSounding(60)) << mode;
  }
}

TEST_F(Dispatch, DrumNotesAreCountedButNotMarkedSounding) {
  // 99h is a note-on for channel 9, counted from 0, the General MIDI drum channel. Key 24h is 36.
  dispatchAll({0x99, 0x24, 0x64}, 1);
  EXPECT_EQ(p().channels.voiceCount(), 1);
  EXPECT_FALSE(p().channels.noteSounding(36));
}

TEST_F(Dispatch, VelocityZeroNoteOnIsANoteOff) {
  // The events are executed by hand here so that the level can be checked between the two.
  kelvoran::Run& run = t.events({0x90, 0x3C, 0x40, 0x90, 0x3C, 0x00});
  executeEvent(run.events(), run.source->readEvent());
  EXPECT_EQ(run.channels.level(0), 6);
  executeEvent(run.events(), run.source->readEvent());
  EXPECT_EQ(run.channels.voiceCount(), 0);
  EXPECT_EQ(run.channels.level(0), 0);
}

TEST_F(Dispatch, EachMessageReadsExactlyItsDataBytes) {
  const std::pair<const char*, Bytes> cases[] = {
      {"control change", {0xB0, 0x07, 0x64}}, {"pitch bend", {0xE0, 0x00, 0x40}},
      {"key pressure", {0xA0, 0x3C, 0x40}},   {"channel pressure", {0xD0, 0x40}},
      {"program change", {0xC0, 0x18}},        {"note-off", {0x85, 0x3C, 0x00}},
      {"song select (F3) alone", {0xF3}},      {"tune request", {0xF6}},
      {"clock", {0xF8}},                       {"meta text", {0xFF, 0x01, 0x02, 'h', 'i'}},
      {"system exclusive", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_EQ(dispatchAll(bytes, 1), sentinel) << what;
    EXPECT_EQ(p().channels.voiceCount(), 0) << what;
  }
}

TEST_F(Dispatch, DataBytesOf128AndMoreArePassedOnWithoutTouchingTablesOutOfRange) {
  // The three events are a note-on for key 200, a program change to 255 and a note-off for key
  // 200. The final 90h is the velocity of the note-off, not a new status.
  dispatchAll({0x90, 0xC8, 0xFF, 0xC0, 0xFF, 0x80, 0xC8, 0x90}, 3);
  EXPECT_EQ(p().channels.voiceCount(), 0);
}

TEST_F(Dispatch, RunningStatusRepeatsTheLastChannelMessage) {
  // After a note-on, 3E 40 is a second note-on; then 3C 00 a note-off of the first.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0x3E, 0x40, 0x3C, 0x00}, 3), sentinel);
  // Two notes started and one ended, which leaves 3Eh, key 62.
  EXPECT_EQ(p().channels.voiceCount(), 1);
  EXPECT_TRUE(p().channels.noteSounding(62));
  // Running program changes take one data byte each.
  EXPECT_EQ(dispatchAll({0xC1, 0x05, 0x06, 0x07}, 3), sentinel);
}

TEST_F(Dispatch, WithoutRunningStatusADataByteIsPassedOverAlone) {
  // A meta event (or system exclusive) clears the running status.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xFF, 0x01, 0x00, 0x3E}, 3), sentinel);
  EXPECT_EQ(p().channels.voiceCount(), 1);
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xF0, 0x00, 0x3E}, 3), sentinel);
  EXPECT_EQ(p().channels.voiceCount(), 1);
  EXPECT_FALSE(p().channels.noteSounding(62));
  // At the start of the file: 3C is consumed alone and 40h becomes the next delta time.
  t.fresh();
  kelvoran::Run& run = t.events({0x3C, 0x40, 0x90});
  executeEvent(run.events(), run.source->readEvent());
  // 40h has its top bit clear, so it is a complete one-byte length of 64 and the 90h after it
  // stays unread.
  EXPECT_EQ(readVarLen(run.midi.file), 64);
}

TEST_F(Dispatch, SystemCommonMessagesCancelRunningStatus) {
  // F3h reads no data byte and clears the status, so the third event consumes 3Eh alone and 40h is
  // next. With the status kept, 3E 40 would be a second note and the sentinel would be next.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xF3, 0x3E, 0x40}, 3), 0x40);
  EXPECT_EQ(p().channels.voiceCount(), 1);
}

TEST_F(Dispatch, NothingHappensWhenTheFileEndsWhereAStatusByteBelongs) {
  kelvoran::Run& run = t.events({0x90, 0x3C, 0x40});
  executeEvent(run.events(), run.source->readEvent());
  executeEvent(run.events(), run.source->readEvent());  // past the end: with running status set, still nothing
  EXPECT_EQ(run.channels.voiceCount(), 1);
  EXPECT_TRUE(run.midi.file.exhausted());
}

TEST(EventStep, ReadsTheDeltaTimeAndReplacesATempoOf0By120) {
  test::TestRun t;
  // The delta time is in groups of seven bits: 83h gives 3 x 128 = 384 and 60h adds 96, making 480
  // ticks.
  kelvoran::Run& p = t.events({0x83, 0x60, 0x90, 0x3C, 0x40});
  p.timing.tempoBpm = 0;
  p.step();
  EXPECT_EQ(p.timing.deltaTicks, 480);
  EXPECT_EQ(p.timing.tempoBpm, 120);
  EXPECT_EQ(p.channels.voiceCount(), 1);
  EXPECT_EQ(t.keyboard.polls, 1);
}

TEST(EventStep, EscapeEndsThePlaybackBeforeTheDeltaTimeIsRead) {
  test::TestRun t;
  kelvoran::Run& p = t.events({0x00, 0x90, 0x3C, 0x40});
  t.keyboard.keys = {Keyboard::Escape};
  EXPECT_EQ(p.step(), StepResult::Escape);
  // The delta byte is still unread, which shows that the key is handled before the file is
  // touched.
  EXPECT_EQ(readByte(p.midi.file), 0x00);
}

TEST(EventStep, SpeedKeysReachTheTiming) {
  test::TestRun t;
  kelvoran::Run& p = t.events({0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8});
  p.timing.delayLoops = 1000000;
  t.keyboard.keys = {'-', 'x', '+'};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.step(), StepResult::Continue);
  // Each key moves the value by one percent of what it is at that moment, so '+' takes 10100 from
  // 1010000 and does not return to the start.
  EXPECT_EQ(p.timing.delayLoops, 999900);  // 1010000, then unchanged, then 999900
}

}  // namespace
}  // namespace kelvoran
