/*
 * Feeds hand-written MIDI bytes to an EventReader and compares what it decodes with the expected
 * events. A Reading holds the byte source and the reader over it, and each case builds a new one,
 * so no running status carries over between cases. The first two tests append a sentinel byte and
 * read it back after the last event, which shows that the reader stopped exactly where the event
 * ends. The last test appends nothing, so that reads can run off the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/event_reader.h"
#include "midi/readers.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<unsigned char>;
// This value occurs in none of the byte lists below and differs from the 0 that a read past the
// end gives. Reading it back therefore means that the reader took neither too few bytes nor too
// many.
constexpr int sentinel = 0x42;

// The file has to be declared before the reader, because members are constructed in that order and
// the reader is built over the file.
struct Reading {
  ByteReader file;
  EventReader reader{file};
  explicit Reading(const Bytes& bytes) {
    file.openBytes("events.bin", std::string(bytes.begin(), bytes.end()));
  }
};

// The length comes from the list, so zero bytes inside a payload are kept; a plain literal would
// end at the first one.
std::string text(std::initializer_list<unsigned char> bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(EventReader, DecodesEachKindOfEventAndReadsExactlyItsBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
    MidiEvent event;
  };
  // A status splits into kind and channel: 8F is kind 8 on channel 15. Messages with one data byte
  // give 0 as their second value. The tempo is three bytes, high first, so 07 A1 20 is 500000;
  // with a length of 4 the event gives 0, yet all four bytes are passed over.
  const Case cases[] = {
      {"note-on", {0x90, 0x3C, 0x40}, ChannelMessage{0x9, 0, 0x3C, 0x40}},
      {"note-off", {0x8F, 0x3C, 0x00}, ChannelMessage{0x8, 15, 0x3C, 0x00}},
      {"data bytes of 80h and more", {0x90, 0xC8, 0xFF}, ChannelMessage{0x9, 0, 0xC8, 0xFF}},
      {"key pressure", {0xA1, 0x3C, 0x40}, ChannelMessage{0xA, 1, 0x3C, 0x40}},
      {"control change", {0xB2, 0x07, 0x64}, ChannelMessage{0xB, 2, 0x07, 0x64}},
      {"program change", {0xC5, 0x18}, ChannelMessage{0xC, 5, 0x18, 0}},
      {"channel pressure", {0xD0, 0x40}, ChannelMessage{0xD, 0, 0x40, 0}},
      {"pitch bend", {0xE0, 0x00, 0x40}, ChannelMessage{0xE, 0, 0x00, 0x40}},
      {"text", {0xFF, 0x01, 0x02, 'h', 'i'}, MetaEvent{0x01, "hi"}},
      {"empty text", {0xFF, 0x01, 0x00}, MetaEvent{0x01, ""}},
      {"sequencer-specific",
       {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41},
       MetaEvent{0x7F, text({0, 0, 'A'})}},
      {"time signature, skipped", {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}, MetaEvent{0x58, ""}},
      {"short time signature", {0xFF, 0x58, 0x02, 0x04, 0x02}, MetaEvent{0x58, ""}},
      {"tempo", {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, TempoEvent{500000}},
      {"tempo of another length", {0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}, TempoEvent{0}},
      {"end of track: no length read", {0xFF, 0x2F}, EndOfTrackEvent{}},
      {"system exclusive",
       {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
       SysExEvent{false, text({0x7E, 0x7F, 0x09, 0x01, 0xF7})}},
      {"F7 escape", {0xF7, 0x02, 0xF3, 0x01}, SysExEvent{true, text({0xF3, 0x01})}},
      {"song select, alone", {0xF3}, NoEvent{}},
      {"clock", {0xF8}, NoEvent{}},
      {"data byte without running status", {0x3C}, NoEvent{}},
  };
  for (const auto& c : cases) {
    Bytes bytes = c.bytes;
    bytes.push_back(sentinel);
    Reading r(bytes);
    EXPECT_TRUE(r.reader.readEvent() == c.event) << c.what;
    EXPECT_EQ(readByte(r.file), sentinel) << c.what;
  }
}

TEST(EventReader, RunningStatusIsKeptByChannelMessagesAndRealTimeBytesOnly) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<MidiEvent> events;
  };
  // In the cancelled cases 3E must come out alone as a NoEvent. Had the running status survived,
  // 3E and the sentinel would form one more note-on, and the read after it would no longer find
  // the sentinel.
  const Case cases[] = {
      {"two-byte messages",
       {0x90, 0x3C, 0x40, 0x3E, 0x00},
       {ChannelMessage{0x9, 0, 0x3C, 0x40}, ChannelMessage{0x9, 0, 0x3E, 0x00}}},
      {"one-byte messages",
       {0xC1, 0x05, 0x06},
       {ChannelMessage{0xC, 1, 0x05, 0}, ChannelMessage{0xC, 1, 0x06, 0}}},
      {"a clock between",
       {0x90, 0x3C, 0x40, 0xF8, 0x3E, 0x40},
       {ChannelMessage{0x9, 0, 0x3C, 0x40}, NoEvent{}, ChannelMessage{0x9, 0, 0x3E, 0x40}}},
      {"cancelled by a meta event",
       {0x90, 0x3C, 0x40, 0xFF, 0x01, 0x00, 0x3E},
       {ChannelMessage{0x9, 0, 0x3C, 0x40}, MetaEvent{0x01, ""}, NoEvent{}}},
      {"cancelled by SysEx",
       {0x90, 0x3C, 0x40, 0xF0, 0x00, 0x3E},
       {ChannelMessage{0x9, 0, 0x3C, 0x40}, SysExEvent{false, ""}, NoEvent{}}},
      {"cancelled by system common",
       {0x90, 0x3C, 0x40, 0xF3, 0x3E},
       {ChannelMessage{0x9, 0, 0x3C, 0x40}, NoEvent{}, NoEvent{}}},
  };
  for (const auto& c : cases) {
    Bytes bytes = c.bytes;
    bytes.push_back(sentinel);
    Reading r(bytes);
    for (const MidiEvent& event : c.events) EXPECT_TRUE(r.reader.readEvent() == event) << c.what;
    EXPECT_EQ(readByte(r.file), sentinel) << c.what;
  }
}

// A read past the end gives 0 and marks the end; the event in progress is still decoded.
TEST(EventReader, AFileThatEndsInsideAnEventYieldsItWithZerosAndMarksTheEnd) {
  struct Case {
    Bytes bytes;
    MidiEvent event;
    float delta;
    bool endAfterDelta;  // whether the end was found once the delta time was read
    bool end;            // and once the event was
  };
  // Bit 7 of a delta byte says that another follows: 83 60 is 3 * 128 + 96 = 480, and 83 alone
  // takes a 0 for the missing byte, giving 384. The end is marked only by a read that finds
  // nothing, not by taking the last byte, so a complete note-on leaves it unmarked. Text and
  // system exclusive are cut to the bytes present instead of being filled with zeros.
  const Case cases[] = {
      {{}, NoEvent{}, 0, true, true},
      {{0x83}, NoEvent{}, 384, true, true},
      {{0x83, 0x60}, NoEvent{}, 480, false, true},
      {{0x00, 0x90}, ChannelMessage{0x9, 0, 0, 0}, 0, false, true},
      {{0x00, 0x90, 0x3C}, ChannelMessage{0x9, 0, 0x3C, 0}, 0, false, true},
      {{0x00, 0x90, 0x3C, 0x40}, ChannelMessage{0x9, 0, 0x3C, 0x40}, 0, false, false},
      {{0x00, 0xC0}, ChannelMessage{0xC, 0, 0, 0}, 0, false, true},
      {{0x00, 0xFF}, MetaEvent{0x00, ""}, 0, false, true},
      {{0x00, 0xFF, 0x01}, MetaEvent{0x01, ""}, 0, false, true},
      {{0x00, 0xFF, 0x01, 0x05, 'h', 'i'}, MetaEvent{0x01, "hi"}, 0, false, true},
      {{0x00, 0xFF, 0x51, 0x03, 0x07}, TempoEvent{0x070000}, 0, false, true},
      {{0x00, 0xFF, 0x2F}, EndOfTrackEvent{}, 0, false, false},
      {{0x00, 0xF0, 0x05, 0x7E}, SysExEvent{false, text({0x7E})}, 0, false, true},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.bytes);
    Reading r(c.bytes);
    // The end is checked twice, since the delta time and the event can each be the read that runs
    // out.
    EXPECT_EQ(r.reader.readDelta(), c.delta) << what;
    EXPECT_EQ(r.reader.atEnd(), c.endAfterDelta) << what;
    EXPECT_TRUE(r.reader.readEvent() == c.event) << what;
    EXPECT_EQ(r.reader.atEnd(), c.end) << what;
  }
}

}  // namespace
}  // namespace kelvoran
