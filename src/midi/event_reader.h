// The events of the MIDI file, read strictly forward and decoded: the delta time, then the
// event that follows it, with its status, data bytes, meta type and payload or SysEx data.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/byte_file.h"

namespace kelvoran {

// A channel message, status 80h-EFh; data bytes are taken as read, 0-255. A message of one
// data byte (program change, channel pressure) has data2 0.
struct ChannelMessage {
  int kind;     // the status's high nibble, 8-E
  int channel;  // its low nibble, 0-15
  int data1;
  int data2;
  bool operator==(const ChannelMessage&) const = default;
};

// A meta event other than the three below: its type and the bytes of its length. A time
// signature's bytes are read past and left empty, and so is every payload a reader that skips
// them reads.
struct MetaEvent {
  int type;
  std::string data;
  bool operator==(const MetaEvent&) const = default;
};

// Meta event 51h: microseconds per quarter note; 0 when the length was not 3.
struct TempoEvent {
  std::int32_t microseconds;
  bool operator==(const TempoEvent&) const = default;
};

// Meta event 2Fh.
struct EndOfTrackEvent {
  bool operator==(const EndOfTrackEvent&) const = default;
};

// A system-exclusive event: F0h, or the escape F7h, with the bytes of its length.
struct SysExEvent {
  bool escape;
  std::string data;
  bool operator==(const SysExEvent&) const = default;
};

// No event to execute: the file ended where a status byte belongs, or a byte without a
// message was passed over (a data byte without running status, a system common or real-time
// byte).
struct NoEvent {
  bool operator==(const NoEvent&) const = default;
};

using MidiEvent =
    std::variant<NoEvent, ChannelMessage, MetaEvent, TempoEvent, EndOfTrackEvent, SysExEvent>;

// Handlers of a `MidiEvent` for std::visit, one lambda a kind.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

class EventReader {
 public:
  // What becomes of the bytes of a text, another meta event or a SysEx event: kept (playback,
  // for which a text longer than 32,767 bytes is a fatal error), or read past whatever their
  // length (a walk of the song that wants only the events' times, kinds and numbers).
  enum class Payloads { Keep, Skip };

  explicit EventReader(ByteReader& file, Payloads payloads = Payloads::Keep)
      : file_(file), payloads_(payloads) {}

  // Quirk: the delta time and its event are two reads. The device passes the delta between
  // them, so the event's bytes are read only after the wait or render, as playback of a
  // stream needs, and a failure reading them comes after the time has passed.
  float readDelta();
  MidiEvent readEvent();

  // Whether a read has found no more bytes; the event in progress was still read with 0s.
  bool atEnd() const { return file_.exhausted(); }

  // The running status as it stands, and reading on with one kept before (a loop's start).
  int runningStatus() const { return runningStatus_; }
  void resume(int runningStatus) { runningStatus_ = runningStatus; }

 private:
  MidiEvent readMeta();
  ChannelMessage readChannelMessage(int status, int data1);
  std::string readPayload();

  ByteReader& file_;
  Payloads payloads_;
  int runningStatus_ = 0;  // status of the last channel message, 0 for none
};

}  // namespace kelvoran
