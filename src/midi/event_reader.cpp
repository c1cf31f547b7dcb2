#include "midi/event_reader.h"

#include "midi/message_kinds.h"
#include "midi/readers.h"

namespace kelvoran {
namespace {

constexpr int MetaStatus = 0xFF;
constexpr int SysExStatus = 0xF0;
constexpr int SysExEscape = 0xF7;
constexpr int FirstChannelStatus = 0x80;
constexpr int FirstSystemStatus = 0xF0;
constexpr int FirstRealTimeStatus = 0xF8;

// Meta types whose bytes are not a length and a payload read whole.
constexpr int EndOfTrack = 0x2F;     // no length at all
constexpr int SetTempo = 0x51;       // a length of 3, else skipped
constexpr int TimeSignature = 0x58;  // skipped

using messageKind::hasOneDataByte;

}  // namespace

float EventReader::readDelta() { return readVarLen(file_); }

MidiEvent EventReader::readEvent() {
  const int s = readByte(file_);
  if (file_.exhausted()) return NoEvent{};  // no status byte: the file has ended
  if (s == MetaStatus) {
    runningStatus_ = 0;
    return readMeta();
  }
  if (s == SysExStatus || s == SysExEscape) {
    runningStatus_ = 0;
    return SysExEvent{s == SysExEscape, readPayload()};
  }
  if (s < FirstChannelStatus) {
    // Running status: a data byte where a status byte belongs repeats the last channel
    // message's status; with none, the byte is passed over.
    if (runningStatus_ == 0) return NoEvent{};
    return readChannelMessage(runningStatus_, s);
  }
  if (s < FirstSystemStatus) {
    runningStatus_ = s;
    return readChannelMessage(s, readByte(file_));
  }
  if (s < FirstRealTimeStatus) runningStatus_ = 0;  // system common messages cancel it
  return NoEvent{};
}

MidiEvent EventReader::readMeta() {
  const int type = readByte(file_);
  switch (type) {
    case EndOfTrack:
      // The length byte that follows is read by the next step as a delta time.
      return EndOfTrackEvent{};
    case SetTempo:
      return TempoEvent{readTempoValue(file_)};
    case TimeSignature:
      skipTimeSignature(file_);
      return MetaEvent{type, {}};
    default:
      return MetaEvent{type, readPayload()};
  }
}

std::string EventReader::readPayload() {
  if (payloads_ == Payloads::Keep) return readText(file_);
  skipBytes(file_, readVarLen(file_));
  return {};
}

ChannelMessage EventReader::readChannelMessage(int status, int data1) {
  const int kind = status >> 4;
  const int data2 = hasOneDataByte(kind) ? 0 : readByte(file_);
  return {kind, status & 0x0F, data1, data2};
}

}  // namespace kelvoran
