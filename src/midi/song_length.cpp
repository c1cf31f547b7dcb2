#include "midi/song_length.h"

#include <cmath>

#include "midi/readers.h"
#include "platform/byte_file.h"
#include "shell/program_end.h"

namespace kelvoran {
namespace {

constexpr double defaultTempo = 120;

// The meta event types whose layout differs from "length, bytes".
constexpr int EndOfTrack = 0x2F;
constexpr int SetTempo = 0x51;
constexpr int TimeSignature = 0x58;
constexpr int LyricEvent = 0x05;

int dataBytesOf(int status) {
  const int kind = status >> 4;
  return kind == 0xC || kind == 0xD ? 1 : 2;
}

struct Walk {
  double seconds = 0;
  bool lyrics = false;
};

void walkInto(Walk& result, const std::string& bytes, std::uint64_t limit);

// Reads the file event by event as the event step does (running status, an end of track
// without its length byte), stopping before the first delta time at or after `limit`.
Walk walk(const std::string& bytes, std::uint64_t limit) {
  Walk result;
  // A file that playback will find broken is timed up to where it breaks; playback says why.
  try {
    walkInto(result, bytes, limit);
  } catch (const FatalError&) {
  }
  return result;
}

void walkInto(Walk& result, const std::string& bytes, std::uint64_t limit) {
  ByteReader file;
  file.openBytes("song", bytes);
  for (int i = 0; i < 8; ++i) readByte(file);  // "MThd" and the header length
  const auto headerLength = static_cast<std::int64_t>(
      static_cast<unsigned char>(bytes.size() > 7 ? bytes[7] : 0) |
      (bytes.size() > 6 ? static_cast<unsigned char>(bytes[6]) << 8 : 0));
  readByte(file);
  readByte(file);
  read16(file);
  const std::int32_t division = read16(file);
  for (std::int64_t extra = headerLength - 6; extra > 0 && !file.exhausted(); --extra) readByte(file);
  for (int i = 0; i < 4; ++i) readByte(file);
  read32(file);
  if (division == 0) return;
  double tempo = defaultTempo;
  int running = 0;
  while (!file.exhausted() && file.position() < limit) {
    const float delta = readVarLen(file);
    if (delta > 0) result.seconds += static_cast<double>(delta) / (division * tempo / 60.0);
    const int status = readByte(file);
    if (file.exhausted()) break;
    if (status == 0xFF) {
      running = 0;
      const int type = readByte(file);
      if (type == EndOfTrack) continue;
      if (type == SetTempo) {
        const std::int32_t microseconds = readTempoValue(file);
        if (microseconds != 0) tempo = static_cast<float>(60000000.0 / microseconds);
      } else if (type == TimeSignature) {
        skipTimeSignature(file);
      } else {
        if (type == LyricEvent) result.lyrics = true;
        readText(file);
      }
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      readText(file);
    } else if (status < 0x80) {
      if (running != 0) skipBytes(file, static_cast<float>(dataBytesOf(running) - 1));
    } else if (status < 0xF0) {
      running = status;
      skipBytes(file, static_cast<float>(dataBytesOf(status)));
    } else if (status < 0xF8) {
      running = 0;
    }
  }
}

}  // namespace

double songSecondsBefore(const std::string& file, std::uint64_t offset) {
  return walk(file, offset).seconds;
}

double songLength(const std::string& file) { return walk(file, UINT64_MAX).seconds; }

bool hasLyricEvents(const std::string& file) { return walk(file, UINT64_MAX).lyrics; }

std::string minutesAndSeconds(double seconds) {
  const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
  const long long s = whole % 60;
  return std::to_string(whole / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace kelvoran
