#include "midi/song_length.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/program_end.h"
#include "midi/message_kinds.h"
#include "midi/readers.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// The tempo playback starts with, until the first tempo event.
constexpr float startingTempo = 120;

constexpr int TextEvent = 0x01;
constexpr int LyricEvent = 0x05;

constexpr int VolumeController = 7;

struct Walk {
  double seconds = 0;
  bool lyrics = false;
  bool texts = false;
  int loudestVolume = 0;
};

// Reads past one event whose status byte has been read, as the event step reads it, and
// gives the tempo that holds after it.
float pastEvent(ByteReader& file, int status, int& runningStatus, float tempoBpm, Walk& walk) {
  auto skipLengthAndBytes = [&file] { skipBytes(file, readVarLen(file)); };
  if (status == 0xFF) {
    runningStatus = 0;
    const int type = readByte(file);
    if (type == 0x2F) return tempoBpm;  // end of track: its length byte is the next delta
    if (type == LyricEvent) walk.lyrics = true;
    if (type == TextEvent) walk.texts = true;
    if (type != 0x51) {
      skipLengthAndBytes();
      return tempoBpm;
    }
    const std::int32_t microseconds = readTempoValue(file);
    if (microseconds == 0) return tempoBpm;
    Timing timing;
    tempoFromEvent(timing, microseconds);
    return timing.tempoBpm;
  }
  if (status == 0xF0 || status == 0xF7) {
    runningStatus = 0;
    skipLengthAndBytes();
    return tempoBpm;
  }
  std::array<int, 2> data{};
  int have = 0;
  if (status < 0x80) {
    if (runningStatus == 0) return tempoBpm;  // a stray data byte, passed over
    data[have++] = status;                    // the first one was read as the status byte
    status = runningStatus;
  } else if (status < 0xF0) {
    runningStatus = status;
  } else {
    if (status < 0xF8) runningStatus = 0;
    return tempoBpm;
  }
  const int kind = status >> 4;
  const int dataBytes = messageKind::hasOneDataByte(kind) ? 1 : 2;
  while (have < dataBytes) data[have++] = readByte(file);
  if (kind == messageKind::ControlChange && data[0] == VolumeController) {
    walk.loudestVolume = std::max(walk.loudestVolume, data[1] & 0x7F);
  }
  return tempoBpm;
}

// The events from the reader's position, up to the first delta time at or after `stopAt`.
Walk walkEvents(ByteReader& events, std::int32_t division, float tempoBpm, std::uint64_t stopAt) {
  Walk walk;
  int runningStatus = 0;
  while (!events.exhausted() && events.position() < stopAt) {
    const float deltaTicks = readVarLen(events);
    if (tempoBpm == 0) tempoBpm = 120;
    walk.seconds += deltaSeconds(tempoBpm, division, deltaTicks);
    const int status = readByte(events);
    if (events.exhausted()) break;
    tempoBpm = pastEvent(events, status, runningStatus, tempoBpm, walk);
  }
  return walk;
}

// A whole file from its header; a file playback will find broken is timed up to where it
// breaks (playback says why).
Walk walkFile(ByteReader& file, std::uint64_t stopAt) {
  for (const char tag : {'M', 'T', 'h', 'd'}) {
    if (readByte(file) != tag) return {};
  }
  const float headerLength = read32(file);
  read16(file);  // the format
  read16(file);  // the number of tracks
  const std::int32_t division = read16(file);
  if (division == 0) return {};
  try {
    skipBytes(file, headerLength - 6);
    skipBytes(file, 8);  // the track chunk's tag and length
    return walkEvents(file, division, startingTempo, stopAt);
  } catch (const FatalError&) {
    return {};
  }
}

constexpr std::uint64_t wholeFile = std::numeric_limits<std::uint64_t>::max();

Walk walkBytes(const std::string& fileBytes, std::uint64_t stopAt) {
  ByteReader file;
  file.openView("song", fileBytes);  // the song may be a gigabyte: read where it is
  return walkFile(file, stopAt);
}

}  // namespace

double songLength(ByteReader& events, std::int32_t division, float tempoBpm) {
  return walkEvents(events, division, tempoBpm, wholeFile).seconds;
}

double songLength(const std::filesystem::path& midiFile) {
  ByteReader file;
  if (!file.open(midiFile)) return 0;
  return walkFile(file, wholeFile).seconds;
}

double songLength(const std::string& fileBytes) { return walkBytes(fileBytes, wholeFile).seconds; }

double songSecondsBefore(const std::string& fileBytes, std::uint64_t offset) {
  return walkBytes(fileBytes, offset).seconds;
}


SongSummary songSummary(const std::string& fileBytes) {
  const Walk walk = walkBytes(fileBytes, wholeFile);
  return {walk.seconds, walk.lyrics, walk.loudestVolume, walk.texts};
}

std::string minutesAndSeconds(double seconds) {
  // A delta time of thousands of years (or past a float's range) has no clock reading.
  if (!(seconds < 1e12)) return "-:--";
  const auto whole = static_cast<std::int64_t>(std::floor(std::max(seconds, 0.0)));
  const std::int64_t s = whole % 60;
  return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

}  // namespace kelvoran
