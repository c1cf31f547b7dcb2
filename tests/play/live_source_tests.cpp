// The live input as an event source: which messages become which events, the time between
// them by the clock, and the end. The sessions that play it are in tests/shell/listen*.
#include "play/live_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "midi/message_kinds.h"
#include "support/fakes.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace messageKind;

struct Live {
  test::FakeClock clock;
  test::ScriptedLiveInput* input = nullptr;
  std::unique_ptr<LiveEventSource> source;

  explicit Live(const std::vector<Bytes>& messages) {
    auto scripted = std::make_unique<test::ScriptedLiveInput>(clock);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      scripted->messages.push_back({messages[i], 0.5 * static_cast<double>(i + 1)});
    }
    input = scripted.get();
    source = std::make_unique<LiveEventSource>(std::move(scripted), clock);
    source->waitAtMost(1.0);
  }
};

bool isNothing(const MidiEvent& event) { return std::holds_alternative<NoEvent>(event); }

ChannelMessage channelOf(const MidiEvent& event) {
  EXPECT_TRUE(std::holds_alternative<ChannelMessage>(event));
  return std::holds_alternative<ChannelMessage>(event) ? std::get<ChannelMessage>(event) : ChannelMessage{};
}

TEST(LiveSource, NotesThatNeverStartedOrStartWhileMutedArePassedOver) {
  struct Case {
    const char* what;
    std::vector<Bytes> messages;
    bool mutedAfterFirst;
    std::vector<bool> played;  // per message: an event, or passed over
  };
  const Case cases[] = {
      {"a note and its note-off", {{0x90, 60, 100}, {0x80, 60, 0}}, false, {true, true}},
      {"velocity 0 ends it too", {{0x91, 60, 100}, {0x91, 60, 0}}, false, {true, true}},
      {"a note-off never started", {{0x80, 61, 0}, {0x90, 61, 0}}, false, {false, false}},
      {"another channel's note", {{0x90, 60, 100}, {0x81, 60, 0}}, false, {true, false}},
      {"a note struck twice ends twice", {{0x90, 60, 1}, {0x90, 60, 2}, {0x80, 60, 0}, {0x80, 60, 0}, {0x80, 60, 0}}, false,
       {true, true, true, true, false}},
      {"muted: no note starts, nor ends", {{0xC0, 5}, {0x90, 62, 100}, {0x80, 62, 0}}, true, {true, false, false}},
      {"muted: a note begun before still ends", {{0x90, 62, 100}, {0x80, 62, 0}}, true, {true, true}},
      {"real-time and common messages", {{0xF8}, {0xFE}, {0xF2, 0, 0}}, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    Live live(c.messages);
    std::vector<bool> played;
    while (!live.source->atEnd()) {
      live.source->readDelta();
      const MidiEvent event = live.source->readEvent();
      if (live.source->taken()) played.push_back(!isNothing(event));
      if (c.mutedAfterFirst && played.size() == 1 && !live.source->muted()) live.source->toggleMute();
    }
    EXPECT_EQ(played, c.played) << c.what;
  }
}

TEST(LiveSource, AResetIsFollowedByEveryChannelSetBackAndForgetsTheNotesStarted) {
  const Bytes gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  for (const Bytes& reset : {gmOn, Bytes{0xFF}}) {
    Live live({{0x90, 60, 100}, reset, {0x80, 60, 0}});
    std::vector<MidiEvent> events;
    int idleReads = 0;  // the reads that found nothing to play: only the one at the end
    while (!live.source->atEnd()) {
      live.source->readDelta();
      idleReads += live.source->idle() ? 1 : 0;
      events.push_back(live.source->readEvent());
    }
    EXPECT_EQ(idleReads, 1);
    const bool sysEx = reset[0] == 0xF0;
    // The note, the SysEx for the device, 16 x 4 channel messages, the note-off passed over,
    // and the read that finds the end.
    ASSERT_EQ(events.size(), 1u + (sysEx ? 1 : 0) + 64 + 2) << int{reset[0]};
    if (sysEx) {
      ASSERT_TRUE(std::holds_alternative<SysExEvent>(events[1]));
      EXPECT_EQ(std::get<SysExEvent>(events[1]).data, std::string(reset.begin() + 1, reset.end()));
    }
    const std::size_t first = sysEx ? 2 : 1;
    for (int c = 0; c < 16; ++c) {
      const std::size_t at = first + 4 * static_cast<std::size_t>(c);
      const ChannelMessage notesOff = channelOf(events[at]);
      const ChannelMessage controllers = channelOf(events[at + 1]);
      const ChannelMessage volume = channelOf(events[at + 2]);
      const ChannelMessage program = channelOf(events[at + 3]);
      EXPECT_EQ((std::vector{notesOff.kind, notesOff.channel, notesOff.data1}), (std::vector{ControlChange, c, 123}));
      EXPECT_EQ((std::vector{controllers.kind, controllers.data1}), (std::vector{ControlChange, 121}));
      EXPECT_EQ((std::vector{volume.kind, volume.data1, volume.data2}), (std::vector{ControlChange, 7, 100}));
      EXPECT_EQ((std::vector{program.kind, program.channel, program.data1}), (std::vector{ProgramChange, c, 0}));
    }
    EXPECT_TRUE(isNothing(events[events.size() - 2]));  // its note was forgotten with the reset
  }
}

TEST(LiveSource, TheDeltaIsTheTimeSinceTheLastReadAndTheEndComesWithTheInputs) {
  Live live({{0x90, 60, 100}, {0x80, 60, 0}});
  EXPECT_FALSE(live.source->hasPosition());
  EXPECT_FALSE(live.source->lengthSeconds());
  // 0.5 s at 120 quarter notes of 96 ticks a minute: 96 ticks.
  EXPECT_FLOAT_EQ(live.source->readDelta(), 96);
  live.source->readEvent();
  EXPECT_FLOAT_EQ(live.source->readDelta(), 96);
  live.source->readEvent();
  EXPECT_FALSE(live.source->atEnd());
  // Nothing came: the read found the input over, at once.
  EXPECT_FLOAT_EQ(live.source->readDelta(), 0);
  EXPECT_TRUE(isNothing(live.source->readEvent()));
  EXPECT_TRUE(live.source->atEnd());
  // An input still listening that sends nothing is waited on as long as allowed.
  Live quiet({});
  quiet.input->endless = true;
  quiet.source->waitAtMost(0.25);
  EXPECT_FLOAT_EQ(quiet.source->readDelta(), 48);
  EXPECT_FALSE(quiet.source->taken());
  EXPECT_FALSE(quiet.source->atEnd());
}

}  // namespace
}  // namespace kelvoran
