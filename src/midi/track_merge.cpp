#include "midi/track_merge.h"

#include <algorithm>
#include <string>

#include "midi/message_kinds.h"

namespace kelvoran {
namespace {

class Cursor {
 public:
  Cursor(std::string_view data, std::size_t begin, std::size_t end) : data_(data), pos_(begin), end_(end) {}
  bool atEnd() const { return pos_ >= end_; }
  std::uint8_t byte() {
    if (atEnd()) throw MidiFormatError("a track ends in the middle of an event");
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint8_t peek(std::size_t ahead = 0) const {
    if (pos_ + ahead >= end_) throw MidiFormatError("a track ends in the middle of an event");
    return static_cast<std::uint8_t>(data_[pos_ + ahead]);
  }
  std::uint32_t varLen() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = byte();
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    throw MidiFormatError("a variable-length number is longer than four bytes");
  }
  // Passes over `count` bytes, appending them to `out` unless it is null.
  void copy(std::string* out, std::uint32_t count) {
    if (count > end_ - pos_) throw MidiFormatError("an event is longer than its track");
    if (out != nullptr) out->append(data_.substr(pos_, count));
    pos_ += count;
  }

 private:
  std::string_view data_;
  std::size_t pos_;
  std::size_t end_;
};

std::uint8_t at(std::string_view d, std::size_t i) { return static_cast<std::uint8_t>(d[i]); }

std::uint32_t read32(std::string_view d, std::size_t i) {
  if (i + 4 > d.size()) throw MidiFormatError("the file ends inside a chunk header");
  return static_cast<std::uint32_t>(at(d, i)) << 24 | static_cast<std::uint32_t>(at(d, i + 1)) << 16 |
         static_cast<std::uint32_t>(at(d, i + 2)) << 8 | at(d, i + 3);
}

std::uint16_t read16(std::string_view d, std::size_t i) {
  if (i + 2 > d.size()) throw MidiFormatError("the file ends inside its header");
  return static_cast<std::uint16_t>(at(d, i) << 8 | at(d, i + 1));
}

bool tagAt(std::string_view d, std::size_t i, const char* tag) {
  return i + 4 <= d.size() && d.compare(i, 4, tag) == 0;
}

void appendVarLen(std::string& out, std::uint64_t value) {
  if (value > 0x0FFFFFFF) throw MidiFormatError("a delta time is too long for the file format");
  std::uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<char>(bytes[--n] | 0x80));
  out.push_back(static_cast<char>(bytes[0]));
}

constexpr std::uint8_t metaStatus = 0xFF;
constexpr std::uint8_t endOfTrackType = 0x2F;

// Reads one event after its delta time, appending it complete, with its status byte, to
// `out` unless that is null. False for the end-of-track event, which ends the track: the
// merged track gets one of its own.
bool readEvent(Cursor& track, std::uint8_t& running, std::string* out) {
  std::uint8_t status = track.peek();
  if (status < 0x80) {
    if (running == 0) throw MidiFormatError("a data byte where a status byte belongs");
    status = running;
  } else {
    track.byte();
  }
  if (status == metaStatus) {
    const std::uint8_t type = track.byte();
    const std::uint32_t length = track.varLen();
    running = 0;
    if (type == endOfTrackType) {
      track.copy(nullptr, length);
      return false;
    }
    if (out != nullptr) out->append({static_cast<char>(status), static_cast<char>(type)});
    if (out != nullptr) appendVarLen(*out, length);
    track.copy(out, length);
  } else if (status == 0xF0 || status == 0xF7) {
    const std::uint32_t length = track.varLen();
    running = 0;
    if (out != nullptr) out->push_back(static_cast<char>(status));
    if (out != nullptr) appendVarLen(*out, length);
    track.copy(out, length);
  } else if (status >= 0xF0) {
    throw MidiFormatError("a system message that a MIDI file cannot hold");
  } else {
    running = status;
    if (out != nullptr) out->push_back(static_cast<char>(status));
    track.copy(out, messageKind::hasOneDataByte(status >> 4) ? 1 : 2);
  }
  return true;
}

// One track chunk: its bytes and the time its first delta counts from.
struct TrackChunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t start = 0;
};

// Reads a whole track once, to check it, and returns its end time.
std::uint64_t checkTrack(std::string_view file, const TrackChunk& chunk) {
  Cursor track(file, chunk.begin, chunk.end);
  std::uint64_t time = chunk.start;
  std::uint8_t running = 0;
  while (!track.atEnd()) {
    time += track.varLen();
    if (!readEvent(track, running, nullptr)) break;
  }
  return time;
}

// A track being merged: where it stands and the time of its next event.
struct TrackReader {
  Cursor cursor;
  std::uint64_t time = 0;
  std::uint8_t running = 0;
  std::uint32_t index = 0;  // order among the tracks, which decides between equal times
};

// Moves on to the reader's next event; false when the track has ended.
bool nextEvent(TrackReader& reader) {
  if (reader.cursor.atEnd()) return false;
  reader.time += reader.cursor.varLen();
  const bool meta = reader.cursor.peek() == metaStatus;
  return !(meta && reader.cursor.peek(1) == endOfTrackType);
}

// The later event first out of the heap: a smaller time, then an earlier track.
bool laterEvent(const TrackReader& a, const TrackReader& b) {
  return a.time != b.time ? a.time > b.time : a.index > b.index;
}

}  // namespace

// The events come out of the tracks by a merge of the already ordered tracks, not by sorting
// a copy of every event, so that the memory needed is the output and one reader per track.
std::string mergeToFormat0(std::string_view file) {
  if (!tagAt(file, 0, "MThd")) throw MidiFormatError("not a Standard MIDI File (no MThd)");
  const std::uint32_t headerLength = read32(file, 4);
  if (headerLength < 6) throw MidiFormatError("the header chunk is shorter than 6 bytes");
  const std::uint16_t format = read16(file, 8);
  if (format > 2) throw MidiFormatError("unknown format " + std::to_string(format));
  const std::uint16_t division = read16(file, 12);

  std::vector<TrackReader> readers;
  std::uint64_t end = 0;
  std::size_t chunkAt = 8 + static_cast<std::size_t>(headerLength);
  while (chunkAt + 8 <= file.size()) {
    const std::uint32_t length = read32(file, chunkAt + 4);
    const std::size_t body = chunkAt + 8;
    if (length > file.size() - body) throw MidiFormatError("a chunk is longer than the file");
    if (tagAt(file, chunkAt, "MTrk")) {
      // Format-2 tracks are independent sequences, one after another.
      const TrackChunk chunk{body, body + length, format == 2 ? end : 0};
      end = std::max(end, checkTrack(file, chunk));
      TrackReader reader{Cursor(file, chunk.begin, chunk.end), chunk.start, 0,
                         static_cast<std::uint32_t>(readers.size())};
      if (nextEvent(reader)) readers.push_back(reader);
    }
    chunkAt = body + length;
  }

  std::string out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<char>(division >> 8),
                     static_cast<char>(division & 0xFF), 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  constexpr std::size_t trackLengthAt = 18;
  out.reserve(file.size() + file.size() / 2 + out.size());  // running status written out
  std::make_heap(readers.begin(), readers.end(), laterEvent);
  std::uint64_t now = 0;
  while (!readers.empty()) {
    std::pop_heap(readers.begin(), readers.end(), laterEvent);
    TrackReader& reader = readers.back();
    appendVarLen(out, reader.time - now);
    now = reader.time;
    readEvent(reader.cursor, reader.running, &out);
    if (nextEvent(reader)) {
      std::push_heap(readers.begin(), readers.end(), laterEvent);
    } else {
      readers.pop_back();
    }
  }
  appendVarLen(out, std::max(end, now) - now);
  out.append({static_cast<char>(metaStatus), static_cast<char>(endOfTrackType), 0});
  const auto size = static_cast<std::uint32_t>(out.size() - trackLengthAt - 4);
  for (int i = 0; i < 4; ++i) out[trackLengthAt + i] = static_cast<char>(size >> (24 - 8 * i));
  return out;
}

std::vector<std::uint8_t> mergeToFormat0(const std::vector<std::uint8_t>& file) {
  const std::string merged =
      mergeToFormat0(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  return {merged.begin(), merged.end()};
}

}  // namespace kelvoran
