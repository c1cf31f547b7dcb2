#include "midi/readers.h"

#include <algorithm>
#include <cstdio>

#include "common/program_end.h"

namespace kelvoran {

int readByte(ByteReader& file) {
  const int c = file.next();
  return c < 0 ? 0 : c;
}

float readVarLen(ByteReader& file) {
  int c = readByte(file);
  float v = static_cast<float>(c);
  if ((c & 0x80) == 0) return v;
  v = static_cast<float>(c & 0x7F);
  do {
    c = readByte(file);
    v = static_cast<float>(128.0 * static_cast<double>(v) + (c & 0x7F));
  } while ((c & 0x80) != 0);
  return v;
}

std::int32_t read16(ByteReader& file) {
  const int b0 = readByte(file);
  const int b1 = readByte(file);
  return b0 * 256 + b1;
}

float read32(ByteReader& file) {
  // Each partial result is exact in single precision; only the last addition can round.
  float t = static_cast<float>(readByte(file)) * 256.0f;
  t = (t + static_cast<float>(readByte(file))) * 256.0f;
  t = (t + static_cast<float>(readByte(file))) * 256.0f;
  return t + static_cast<float>(readByte(file));
}

std::int32_t readTempoValue(ByteReader& file) {
  const float length = readVarLen(file);
  if (length != 3) {
    skipBytes(file, length);
    return 0;
  }
  std::int32_t v = readByte(file);
  v = v * 256 + readByte(file);
  return v * 256 + readByte(file);
}

std::string readText(ByteReader& file) {
  const float length = readVarLen(file);
  if (length > maxTextLength) {
    char size[32];
    std::snprintf(size, sizeof size, "%.0f", static_cast<double>(length));  // may be huge
    fatal(std::string("a text of ") + size + " bytes in the MIDI file is longer than 32,767");
  }
  std::string text;
  const int count = static_cast<int>(length);
  text.reserve(static_cast<std::size_t>(count));
  // Past the end of the file no byte arrives, so the text simply stops there.
  for (int i = 1; i <= count && !file.exhausted(); ++i) {
    const int c = file.next();
    if (c >= 0) text += static_cast<char>(c);
  }
  return text;
}

void skipTimeSignature(ByteReader& file) { skipBytes(file, readVarLen(file)); }

void skipBytes(ByteReader& file, float count) {
  // Lengths beyond any file (up to infinity) just mean "to the end".
  const double bounded = std::min(static_cast<double>(count), 1e18);
  for (auto left = static_cast<std::int64_t>(bounded); left > 0 && !file.exhausted(); --left) {
    readByte(file);
  }
}

}  // namespace kelvoran
