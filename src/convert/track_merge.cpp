/*
 * Turns a Standard MIDI File of format 0, 1 or 2 into a format 0 file held in memory. The chunks
 * are walked in file order, and each track's events go into one shared list with absolute times in
 * place of deltas. The list is then sorted by time and written out as a single track with new
 * deltas. Malformed input ends in a MidiFormatError, so no partial result is returned.
 */
#include "convert/track_merge.h"

#include <algorithm>
#include <string>

namespace kelvoran {
namespace {

// The status byte is stored even where the source left it out, because after sorting the event
// before this one may come from another track and running status would no longer hold.
struct TimedEvent {
  std::uint64_t time = 0;
  std::vector<std::uint8_t> bytes;  // complete, with its status byte
};

// Reads within one track's bytes and refuses to step past their end. It keeps a reference to the
// file's data, which must outlive it, and relies on its creator to pass an end that lies inside
// that data.
class Cursor {
 public:
  Cursor(const std::vector<std::uint8_t>& data, std::size_t begin, std::size_t end)
      : data_(data), pos_(begin), end_(end) {}
  bool atEnd() const { return pos_ >= end_; }
  std::uint8_t byte() {
    if (atEnd()) throw MidiFormatError("a track ends in the middle of an event");
    return data_[pos_++];
  }
  std::uint8_t peek() const {
    if (atEnd()) throw MidiFormatError("a track ends in the middle of an event");
    return data_[pos_];
  }
  std::uint32_t varLen() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = byte();
      // Seven bits per byte, highest group first: 81h 48h gives 1 * 128 + 72 = 200.
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    throw MidiFormatError("a variable-length number is longer than four bytes");
  }
  void copy(std::vector<std::uint8_t>& out, std::uint32_t count) {
    // The position never passes the end, so this subtraction cannot wrap.
    if (count > end_ - pos_) throw MidiFormatError("an event is longer than its track");
    out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
    pos_ += count;
  }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t pos_;
  std::size_t end_;
};

std::uint32_t read32(const std::vector<std::uint8_t>& d, std::size_t at) {
  if (at + 4 > d.size()) throw MidiFormatError("the file ends inside a chunk header");
  return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
         static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

std::uint16_t read16(const std::vector<std::uint8_t>& d, std::size_t at) {
  if (at + 2 > d.size()) throw MidiFormatError("the file ends inside its header");
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

bool tagAt(const std::vector<std::uint8_t>& d, std::size_t at, const char* tag) {
  return at + 4 <= d.size() && std::equal(tag, tag + 4, d.begin() + static_cast<std::ptrdiff_t>(at));
}

void appendVarLen(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // The limit is 28 bits, four groups of seven, which is what keeps the four-byte buffer below
  // large enough.
  if (value > 0x0FFFFFFF) throw MidiFormatError("a delta time is too long for the file format");
  std::uint8_t bytes[4];
  int n = 0;
  // Groups come out lowest first and are written in reverse, all but the last with the high bit
  // set: 200 is split into 48h and 01h and written as 81h 48h. A value of 0 still gives one byte.
  do {
    bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(bytes[--n] | 0x80);
  out.push_back(bytes[0]);
}

// Data bytes after a channel status, by its high nibble.
std::uint32_t channelDataBytes(std::uint8_t status) {
  const int kind = status >> 4;
  return kind == 0xC || kind == 0xD ? 1 : 2;
}

// The events of one track at absolute times from `start`; returns the track's end time.
std::uint64_t readTrack(Cursor track, std::uint64_t start, std::vector<TimedEvent>& events) {
  std::uint64_t time = start;
  std::uint8_t running = 0;
  while (!track.atEnd()) {
    time += track.varLen();
    TimedEvent event{time, {}};
    // Only a look: under running status this is already the first data byte, and it must stay in
    // place for the copy below.
    std::uint8_t status = track.peek();
    if (status < 0x80) {
      if (running == 0) throw MidiFormatError("a data byte where a status byte belongs");
      status = running;
    } else {
      track.byte();
    }
    event.bytes.push_back(status);
    if (status == 0xFF) {
      const std::uint8_t type = track.byte();
      const std::uint32_t length = track.varLen();
      // Meta and system exclusive events cancel running status, so a data byte straight after one
      // is an error.
      running = 0;
      if (type == 0x2F) {
        track.copy(event.bytes, length);  // dropped: the merged track gets one of its own
        // The time already includes the delta before the end mark, so silence at the end of a
        // track counts towards its length.
        return time;
      }
      event.bytes.push_back(type);
      appendVarLen(event.bytes, length);
      track.copy(event.bytes, length);
    } else if (status == 0xF0 || status == 0xF7) {
      const std::uint32_t length = track.varLen();
      running = 0;
      appendVarLen(event.bytes, length);
      track.copy(event.bytes, length);
    } else if (status >= 0xF0) {
      throw MidiFormatError("a system message that a MIDI file cannot hold");
    } else {
      running = status;
      track.copy(event.bytes, channelDataBytes(status));
    }
    events.push_back(std::move(event));
  }
  return time;
}

}  // namespace

std::vector<std::uint8_t> mergeToFormat0(const std::vector<std::uint8_t>& file) {
  if (!tagAt(file, 0, "MThd")) throw MidiFormatError("not a Standard MIDI File (no MThd)");
  const std::uint32_t headerLength = read32(file, 4);
  if (headerLength < 6) throw MidiFormatError("the header chunk is shorter than 6 bytes");
  const std::uint16_t format = read16(file, 8);
  if (format > 2) throw MidiFormatError("unknown format " + std::to_string(format));
  const std::uint16_t division = read16(file, 12);

  std::vector<TimedEvent> events;
  std::uint64_t end = 0;
  // The header's own length is used, so one longer than 6 bytes is stepped over correctly.
  std::size_t at = 8 + static_cast<std::size_t>(headerLength);
  while (at + 8 <= file.size()) {
    const std::uint32_t length = read32(file, at + 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within the file, so the subtraction cannot wrap.
    if (length > file.size() - body) throw MidiFormatError("a chunk is longer than the file");
    if (tagAt(file, at, "MTrk")) {
      // Format 2 tracks follow one another, the others start together: tracks of 960 and 480 ticks
      // end at 1440 in format 2, but at 960 in format 1.
      const std::uint64_t start = format == 2 ? end : 0;
      end = std::max(end, readTrack(Cursor(file, body, body + length), start, events));
    }
    at = body + length;
  }
  // Equal times keep the order of their tracks (and of their events within a track).
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });

  std::vector<std::uint8_t> track;
  std::uint64_t now = 0;
  for (const TimedEvent& event : events) {
    appendVarLen(track, event.time - now);
    track.insert(track.end(), event.bytes.begin(), event.bytes.end());
    now = event.time;
  }
  // The end mark keeps the longest track's closing silence: a last event at 900 and an end at 960
  // give a delta of 60.
  appendVarLen(track, std::max(end, now) - now);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  // Format 0 with one track; the division is carried over unchanged because the times were never
  // rescaled.
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                   static_cast<std::uint8_t>(division >> 8),
                                   static_cast<std::uint8_t>(division & 0xFF), 'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(track.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

}  // namespace kelvoran
