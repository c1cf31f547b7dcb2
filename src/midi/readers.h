// The readers of the MIDI file: the only way it is read, strictly forward, byte by byte.
// Numeric results are single-precision, as the callers store them; the rounding of values
// above 2^24 is part of the format's behaviour here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_file.h"

namespace kelvoran {

// A text event holds at most this many bytes; a longer one is a run-time failure.
inline constexpr float maxTextLength = 32767;

// The next byte 0-255; past the end of the file 0, and the file is marked exhausted.
int readByte(ByteReader& file);

// A variable-length quantity: 7 bits per byte, most significant first, bit 7 set on all but
// the last. Each step is rounded to single precision (FF FF FF 7F gives 268,435,456).
float readVarLen(ByteReader& file);

// Big-endian 16-bit unsigned.
std::int32_t read16(ByteReader& file);

// Big-endian 32-bit unsigned, rounded to single precision (01 00 00 01 gives 16,777,216).
float read32(ByteReader& file);

// A tempo event's length and, when it is 3, the 24-bit microseconds per quarter note; an event
// of any other length is skipped whole and gives 0.
std::int32_t readTempoValue(ByteReader& file);

// A variable-length length, then that many bytes.
std::string readText(ByteReader& file);

// A time signature event's length and that many bytes (normally four), discarded.
void skipTimeSignature(ByteReader& file);

// Reads past count bytes, or to the end of the file.
void skipBytes(ByteReader& file, float count);

}  // namespace kelvoran
