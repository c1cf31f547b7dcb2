#include "pcm/wave_files.h"

#include <cstdint>
#include <limits>

#include "platform/console.h"
#include "shell/player.h"
#include "shell/program_end.h"

namespace kelvoran {
namespace {

// The 44-byte header of OUT.WAV; numbers little-endian, L the number of sample bytes:
//
//   offset size  content
//        0    4  "RIFF"
//        4    4  L + 36
//        8    4  "WAVE"
//       12    4  "fmt "
//       16    4  16, the format chunk's length
//       20    2  1, uncompressed PCM
//       22    2  1 channel
//       24    4  22050 samples per second
//       28    4  22050 bytes per second
//       32    2  1 byte per sample frame
//       34    2  8 bits per sample
//       36    4  "data"
//       40    4  L
constexpr std::uint32_t riffOverhead = 36;  // header bytes after the RIFF length field
constexpr std::uint32_t formatChunkSize = 16;
constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bytesPerFrame = 1;
constexpr std::uint16_t bitsPerSample = 8;

// The raw samples are copied in blocks of this size; the rest byte by byte.
constexpr std::size_t copyBlock = 1024;

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string waveHeader(std::uint32_t sampleBytes) {
  std::string header;
  header += "RIFF";
  put32(header, sampleBytes + riffOverhead);
  header += "WAVE";
  header += "fmt ";
  put32(header, formatChunkSize);
  put16(header, pcmFormat);
  put16(header, channels);
  put32(header, waveSampleRate);
  put32(header, waveSampleRate * bytesPerFrame);
  put16(header, bytesPerFrame);
  put16(header, bitsPerSample);
  header += "data";
  put32(header, sampleBytes);
  return header;
}

// The length fields are 32-bit signed numbers in the original: a longer raw file does not fit.
std::uint32_t sampleByteCount(const std::filesystem::path& path) {
  const std::uintmax_t length = fileLength(path);
  if (length > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()) - riffOverhead) {
    fatal(path.string() + " is too long for a wave file");
  }
  return static_cast<std::uint32_t>(length);
}

void copySamples(ByteReader& from, ByteWriter& to, std::uint32_t length) {
  std::uint8_t block[copyBlock];
  std::uint32_t left = length;
  for (; left >= copyBlock; left -= copyBlock) {
    if (from.read(block, copyBlock) != copyBlock) fatal(from.path().string() + " ended early");
    to.write(block, copyBlock);
  }
  for (; left > 0; --left) {
    const int byte = from.next();
    if (byte < 0) fatal(from.path().string() + " ended early");
    const auto b = static_cast<std::uint8_t>(byte);
    to.write(&b, 1);
  }
}

}  // namespace

void createRawSampleFile(Player& player) {
  player.wave.rawSampleFile.open(player.scratchFile(rawSampleFileName), ByteWriter::Mode::Create);
}

void flushSampleBuffer(Player& player) {
  player.wave.rawSampleFile.write(player.wave.sampleBuffer);
  player.wave.sampleBuffer.clear();
}

void finishWaveFile(Player& player) {
  Console& console = player.console;
  consoleClear(console);
  consoleWriteLine(console, "Finishing ...");
  consoleWrite(console, "Creating PCM wave (with header) ... ");
  player.services.view->showNow(console);

  flushSampleBuffer(player);
  player.midi.file.close();
  player.wave.rawSampleFile.close();
  player.speech.speechFile.close();

  const auto rawPath = player.scratchFile(rawSampleFileName);
  ByteReader raw;
  if (!raw.open(rawPath)) fatal("cannot open " + rawPath.string());
  ByteWriter wave;
  // A render into a named file writes it under a scratch name; it is renamed once complete.
  const std::filesystem::path& named = player.services.renderFile;
  wave.open(named.empty() ? player.workFile(waveFileName) : named, ByteWriter::Mode::Create);
  const std::uint32_t length = sampleByteCount(rawPath);
  wave.write(waveHeader(length));
  copySamples(raw, wave, length);
  raw.close();
  wave.close();
  deleteFile(rawPath);

  consoleClear(console);
  const auto& output = player.config.outputFile;
  consoleWriteLine(console, "Done! " + (output ? *output : std::string(waveFileName)) + " created.");
}

void discardRawSampleFile(Player& player) {
  WaveOutput& wave = player.wave;
  if (!wave.rawSampleFile.isOpen()) return;
  const std::filesystem::path path = wave.rawSampleFile.path();
  try {
    wave.rawSampleFile.close();
  } catch (const FatalError&) {  // a file being thrown away need not have been written well
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace kelvoran
