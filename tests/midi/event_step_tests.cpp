/*
 * Runs MIDI bytes through a TestPlayer and checks what dispatchEvent and playStep leave behind:
 * the voice count, the sounding notes, the timing and the place reached in the file. The Dispatch
 * tests give events back to back, since dispatchEvent reads no delta time. The EventStep tests use
 * playStep, which polls the keyboard first, then reads a delta time and dispatches the event after
 * it.
 */
#include "midi/event_step.h"

#include <gtest/gtest.h>

#include "midi/readers.h"
#include "shell/keys.h"
#include "common/program_end.h"
#include "support/test_player.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr int sentinel = 0x42;

struct Dispatch : ::testing::Test {
  test::TestPlayer t;
  // Dispatches the events one after another and returns the byte that follows them.
  int dispatchAll(Bytes events, int count, OutputMode mode = OutputMode::NoneUnpaced) {
    events.push_back(sentinel);
    // Some tests call this more than once and expect the counts to start from zero each time.
    t.fresh();
    Player& p = t.events(events, mode);
    for (int i = 0; i < count; ++i) dispatchEvent(p);
    return readByte(p.midi.file);
  }
  // Looked up on each call, so it gives the player of the latest dispatchAll.
  Player& p() { return *t.player; }
};

TEST_F(Dispatch, NoteOnAndOffCountVoicesAndMarkSoundingNotes) {
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40}, 1), sentinel);
  EXPECT_EQ(p().midi.voiceCount, 1);
  EXPECT_EQ(p().fm.noteSounding[60], 1);
  dispatchAll({0x90, 0x3C, 0x40, 0x80, 0x3C, 0x40, 0x80, 0x3C, 0x40}, 3);
  EXPECT_EQ(p().midi.voiceCount, 0);  // never below 0
}

TEST_F(Dispatch, DrumNotesAreCountedButNotMarkedSounding) {
  // 99 is a note-on for channel 9, the drum channel counted from 0, and 24h is key 36.
  dispatchAll({0x99, 0x24, 0x64}, 1);
  EXPECT_EQ(p().midi.voiceCount, 1);
  EXPECT_EQ(p().fm.noteSounding[36], 0);
}

TEST_F(Dispatch, VelocityZeroNoteOnIsANoteOff) {
  Player& player = t.events({0x90, 0x3C, 0x40, 0x90, 0x3C, 0x00});
  dispatchEvent(player);
  // The level is set by hand between the two events, so that the 0 found afterwards must come from
  // the second one.
  player.fm.chLevel[1] = 6;
  dispatchEvent(player);
  EXPECT_EQ(player.midi.voiceCount, 0);
  EXPECT_EQ(player.fm.chLevel[1], 0);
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
    EXPECT_EQ(p().midi.voiceCount, 0) << what;
  }
}

TEST_F(Dispatch, DataBytesOf128AndMoreArePassedOnWithoutTouchingTablesOutOfRange) {
  // Data bytes are taken by position, whatever their bit 7: the last 90h is the velocity of the
  // note-off for key 200, not a new status.
  dispatchAll({0x90, 0xC8, 0xFF, 0xC0, 0xFF, 0x80, 0xC8, 0x90}, 3);
  EXPECT_EQ(p().midi.voiceCount, 0);
}

TEST_F(Dispatch, RunningStatusRepeatsTheLastChannelMessage) {
  // After a note-on, 3E 40 is a second note-on; then 3C 00 a note-off of the first.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0x3E, 0x40, 0x3C, 0x00}, 3), sentinel);
  EXPECT_EQ(p().midi.voiceCount, 1);
  EXPECT_EQ(p().fm.noteSounding[62], 1);
  // Running program changes take one data byte each.
  EXPECT_EQ(dispatchAll({0xC1, 0x05, 0x06, 0x07}, 3), sentinel);
}

TEST_F(Dispatch, WithoutRunningStatusADataByteIsPassedOverAlone) {
  // A meta event (or system exclusive) clears the running status.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xFF, 0x01, 0x00, 0x3E}, 3), sentinel);
  EXPECT_EQ(p().midi.voiceCount, 1);
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xF0, 0x00, 0x3E}, 3), sentinel);
  EXPECT_EQ(p().midi.voiceCount, 1);
  // With the status still set, 3E and the sentinel would have been a note-on for key 62.
  EXPECT_EQ(p().fm.noteSounding[62], 0);
  // At the start of the file: 3C is consumed alone and 40h becomes the next delta time.
  Player& player = t.events({0x3C, 0x40, 0x90});
  dispatchEvent(player);
  // 40h has bit 7 clear, so it is a whole delta time by itself, and the 90h stays unread.
  EXPECT_EQ(readVarLen(player.midi.file), 64);
}

TEST_F(Dispatch, SystemCommonMessagesCancelRunningStatus) {
  // F3 takes no data byte and 3E is passed over alone, so the byte left is 40h and not the
  // sentinel.
  EXPECT_EQ(dispatchAll({0x90, 0x3C, 0x40, 0xF3, 0x3E, 0x40}, 3), 0x40);
  EXPECT_EQ(p().midi.voiceCount, 1);
}

TEST_F(Dispatch, NothingHappensWhenTheFileEndsWhereAStatusByteBelongs) {
  Player& player = t.events({0x90, 0x3C, 0x40});
  dispatchEvent(player);
  // If the 0 read past the end counted as data, the running note-on would start key 0 and raise
  // the count to 2.
  dispatchEvent(player);  // past the end: with running status set, still nothing
  EXPECT_EQ(player.midi.voiceCount, 1);
  EXPECT_TRUE(player.midi.file.exhausted());
}

TEST(EventStep, ReadsTheDeltaTimeAndReplacesATempoOf0By120) {
  test::TestPlayer t;
  Player& p = t.events({0x83, 0x60, 0x90, 0x3C, 0x40});
  p.timing.tempoBpm = 0;
  playStep(p);
  EXPECT_EQ(p.timing.deltaTicks, 480);
  EXPECT_EQ(p.timing.tempoBpm, 120);
  EXPECT_EQ(p.midi.voiceCount, 1);
  EXPECT_EQ(t.keyboard.polls, 1);
}

TEST(EventStep, EscapeEndsThePlaybackBeforeTheDeltaTimeIsRead) {
  test::TestPlayer t;
  Player& p = t.events({0x00, 0x90, 0x3C, 0x40});
  t.keyboard.keys = {Keyboard::Escape};
  EXPECT_EQ(playStep(p), StepResult::Escape);
  // The delta byte is still unread, so the key was handled before the file was touched.
  EXPECT_EQ(readByte(p.midi.file), 0x00);
}

TEST(EventStep, SpeedKeysReachTheTiming) {
  test::TestPlayer t;
  Player& p = t.events({0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8});
  p.timing.delayLoops = 1000000;
  t.keyboard.keys = {'-', 'x', '+'};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(playStep(p), StepResult::Continue);
  // Each key changes the current value by one percent: '-' adds 10000 to 1000000, and '+' then
  // takes 10100 from 1010000, so the pair does not lead back to the start.
  EXPECT_EQ(p.timing.delayLoops, 999900);  // 1010000, then unchanged, then 999900
}

}  // namespace
}  // namespace kelvoran
