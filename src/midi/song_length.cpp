#include "midi/song_length.h"

#include "midi/readers.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// The tempo playback starts with, until the first tempo event.
constexpr float startingTempo = 120;

// Reads past one event whose status byte has been read, as the event step reads it, and
// gives the tempo that holds after it.
float pastEvent(ByteReader& file, int status, int& runningStatus, float tempoBpm) {
  auto skipLengthAndBytes = [&file] { skipBytes(file, readVarLen(file)); };
  if (status == 0xFF) {
    runningStatus = 0;
    const int type = readByte(file);
    if (type == 0x2F) return tempoBpm;  // end of track: its length byte is the next delta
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
  int dataBytes = 0;
  if (status < 0x80) {
    if (runningStatus == 0) return tempoBpm;  // a stray data byte, passed over
    status = runningStatus;
    dataBytes = -1;  // the first one was read as the status byte
  } else if (status < 0xF0) {
    runningStatus = status;
  } else {
    if (status < 0xF8) runningStatus = 0;
    return tempoBpm;
  }
  const int kind = status >> 4;
  dataBytes += kind == 0xC || kind == 0xD ? 1 : 2;
  for (int i = 0; i < dataBytes; ++i) readByte(file);
  return tempoBpm;
}

}  // namespace

double songLength(ByteReader& events, std::int32_t division, float tempoBpm) {
  double seconds = 0;
  int runningStatus = 0;
  while (!events.exhausted()) {
    const float deltaTicks = readVarLen(events);
    if (tempoBpm == 0) tempoBpm = 120;
    seconds += deltaSeconds(tempoBpm, division, deltaTicks);
    const int status = readByte(events);
    if (events.exhausted()) break;
    tempoBpm = pastEvent(events, status, runningStatus, tempoBpm);
  }
  return seconds;
}

double songLength(const std::filesystem::path& midiFile) {
  ByteReader file;
  if (!file.open(midiFile)) return 0;
  for (const char tag : {'M', 'T', 'h', 'd'}) {
    if (readByte(file) != tag) return 0;
  }
  const float headerLength = read32(file);
  read16(file);  // the format
  read16(file);  // the number of tracks
  const std::int32_t division = read16(file);
  if (division == 0) return 0;
  skipBytes(file, headerLength - 6);
  skipBytes(file, 8);  // the track chunk's tag and length
  return songLength(file, division, startingTempo);
}

}  // namespace kelvoran
