// The raw MIDI line as a live input receives it: what each kind of awkward stream assembles to.
#include "platform/midi_message_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A system-exclusive message of `length` bytes, F0h and F7h included.
Bytes sysEx(std::size_t length) {
  // The filler must stay below 80h so that it counts as data and cannot end the SysEx early. A
  // length under 2 leaves no room for both F0h and F7h.
  Bytes bytes(length, 0x55);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

// The parts are run together without any mark between them, so the assembler has to find each
// message's end from the bytes alone.
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(LiveMidiLine, AwkwardStreamsAssembleAsAReceiverHearsThem) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> messages;
    // Cases that leave this out expect no SysEx to be counted as dropped.
    std::uint64_t dropped = 0;
  };
  const Bytes longest = sysEx(liveSysExLimit);
  // Without its F7h this is liveSysExLimit + 9 bytes, already past the limit but never ended; in
  // its case the 94h that follows cuts it off.
  Bytes unfinished = sysEx(liveSysExLimit + 10);
  unfinished.pop_back();
  const Case cases[] = {
      {"running status for notes, controllers and bend",
       {0x90, 60, 100, 64, 90, 60, 0, 0xB0, 7, 100, 10, 0, 0xE0, 0, 0x40, 0x7F, 0x7F},
       {{0x90, 60, 100}, {0x90, 64, 90}, {0x90, 60, 0}, {0xB0, 7, 100}, {0xB0, 10, 0},
        {0xE0, 0, 0x40}, {0xE0, 0x7F, 0x7F}}},
      {"real-time bytes between a message's bytes and inside SysEx",
       {0x91, 0xF8, 62, 0xFE, 80, 0xFA, 62, 0xFC, 0, 0xF0, 0x7E, 0xF8, 0x7F, 0x09, 0x01, 0xF7},
       {{0xF8}, {0xFE}, {0x91, 62, 80}, {0xFA}, {0xFC}, {0x91, 62, 0}, {0xF8}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
      {"stray data bytes before any status and after a system message",
       {0x12, 0x34, 0xF2, 1, 2, 3, 4, 0xC0, 5, 6},
       {{0xF2, 1, 2}, {0xC0, 5}, {0xC0, 6}}},
      {"the longest SysEx kept, one byte more dropped whole, what follows kept",
       joined({longest, sysEx(liveSysExLimit + 1), {0x92, 70, 1}}),
       {longest, {0x92, 70, 1}}, 1},
      {"a 70 KiB SysEx dropped whole, running status after it gone",
       joined({{0x93, 40, 50}, sysEx(70 * 1024), {41, 51, 0x93, 42, 52}}),
       {{0x93, 40, 50}, {0x93, 42, 52}}, 1},
      {"an overlong SysEx cut off by a status is lost, not counted",
       joined({unfinished, {0x94, 1, 2}}),
       {{0x94, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new assembler for each case keeps running status and the dropped count from carrying over.
    MidiMessageAssembler assembler(liveSysExLimit);
    std::vector<Bytes> messages;
    for (const std::uint8_t byte : c.stream) {
      // Messages are collected in the order they complete, not the order they begin: in 91h F8h 62
      // FEh 80, the two real-time bytes come out before the note.
      if (assembler.feed(byte)) messages.push_back(assembler.message());
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(assembler.droppedSysEx(), c.dropped);
  }
}

TEST(LiveMidiLine, ResetsOfEveryStandardForAnyDevice) {
  // The GM messages are addressed once to all devices (7Fh) and once to device 10h. In the GS
  // message, 40h + 00h + 7Fh + 00h + checksum 41h makes 100h, whose low seven bits are zero.
  const std::vector<Bytes> resets = {
      {0xFF},
      {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
      {0xF0, 0x7E, 0x10, 0x09, 0x03, 0xF7},
      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
      {0xF0, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
  };
  // The printed size points to the failing entry, though 6 fits both GM messages.
  for (const Bytes& reset : resets) EXPECT_TRUE(resetsChannels(reset)) << reset.size();
  // The first four each differ from an accepted reset in a single byte. The last, controller 121,
  // resets controllers on one channel and must not count.
  const std::vector<Bytes> others = {
      {0xFE},
      {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7},                                // GM System Off
      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x01, 0x41, 0xF7},  // another GS parameter
      {0xF0, 0x43, 0x23, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},              // not a parameter change
      {0xF0, 0x7E, 0x7F, 0x09, 0x01},                                      // cut short
      {0xB0, 121, 0},
  };
  for (const Bytes& other : others) EXPECT_FALSE(resetsChannels(other)) << other.size();
}

}  // namespace
}  // namespace kelvoran
