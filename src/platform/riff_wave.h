// The 44-byte header of an uncompressed PCM RIFF/WAVE file, shared by every wave file the
// program writes. Numbers little-endian; L is the number of sample bytes:
//
//   offset size  content
//        0    4  "RIFF"
//        4    4  L + 36
//        8    4  "WAVE"
//       12    4  "fmt "
//       16    4  16, the format chunk's length
//       20    2  1, uncompressed PCM
//       22    2  channels
//       24    4  sample rate
//       28    4  bytes per second (rate x bytes per frame)
//       32    2  bytes per frame (channels x bits / 8)
//       34    2  bits per sample
//       36    4  "data"
//       40    4  L
#pragma once

#include <cstdint>
#include <string>

namespace kelvoran {

struct WaveFormat {
  std::uint16_t channels;
  std::uint32_t sampleRate;
  std::uint16_t bitsPerSample;
};

// Header bytes after the RIFF length field.
inline constexpr std::uint32_t riffOverhead = 36;

std::string riffWaveHeader(const WaveFormat& format, std::uint32_t sampleBytes);
// The header of a stream whose length is not known when it starts: both length fields
// FFFFFFFFh, as streaming writers put them.
std::string riffWaveStreamHeader(const WaveFormat& format);

}  // namespace kelvoran
