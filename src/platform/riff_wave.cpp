/*
 * Builds a wave header as a byte string, appending each number low byte first whatever the
 * machine's own order.
 */
#include "platform/riff_wave.h"

namespace kelvoran {
namespace {

constexpr std::uint32_t formatChunkSize = 16;
constexpr std::uint16_t pcmFormat = 1;

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// Low half first: 0x12345678 goes out as 78 56 34 12.
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::string riffWaveHeader(const WaveFormat& format, std::uint32_t sampleBytes) {
  // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes a frame.
  const auto bytesPerFrame = static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
  std::string header;
  header += "RIFF";
  put32(header, sampleBytes + riffOverhead);
  header += "WAVE";
  header += "fmt ";
  put32(header, formatChunkSize);
  put16(header, pcmFormat);
  put16(header, format.channels);
  put32(header, format.sampleRate);
  put32(header, format.sampleRate * bytesPerFrame);
  put16(header, bytesPerFrame);
  put16(header, format.bitsPerSample);
  header += "data";
  put32(header, sampleBytes);
  return header;
}

std::string riffWaveStreamHeader(const WaveFormat& format) {
  std::string header = riffWaveHeader(format, 0);
  // Offsets 4 and 40 hold the two lengths; overwriting four bytes with four keeps the header at 44
  // bytes.
  header.replace(4, 4, 4, '\xFF');
  header.replace(40, 4, 4, '\xFF');
  return header;
}

}  // namespace kelvoran
