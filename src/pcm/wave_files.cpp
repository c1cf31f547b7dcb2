#include "pcm/wave_files.h"

#include <cstdint>
#include <limits>

#include "platform/console.h"
#include "platform/riff_wave.h"
#include "shell/player.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

// OUT.WAV: 8-bit unsigned samples, one channel.
constexpr WaveFormat outFormat{1, waveSampleRate, 8};

// The raw samples are copied in blocks of this size; the rest byte by byte.
constexpr std::size_t copyBlock = 1024;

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

void prepareWaveFile(Player& player) {
  if (player.services.output == nullptr) {
    player.wave.ownOutput = std::make_unique<OutputFile>(player.workFile(waveFileName));
  }
}

void createRawSampleFile(Player& player) {
  player.wave.rawSampleFile.open(player.scratchFile(rawSampleFileName), ByteWriter::Mode::Create);
}

void flushSampleBuffer(Player& player) {
  player.wave.rawSampleFile.write(player.wave.sampleBuffer);
  player.wave.sampleBuffer.clear();
}

std::string shownWaveName(const Player& player, OutputFile::Completion completion) {
  const OutputFile* output = player.output();
  if (output == nullptr) return waveFileName;
  if (player.services.output != nullptr) return output->shownPlace(completion);
  return std::filesystem::path(output->shownPlace(completion)).filename().string();
}

void finishWaveFile(Player& player) {
  Console& console = player.console;
  consoleClear(console);
  consoleWriteLine(console, "Finishing ...");
  consoleWrite(console, "Creating PCM wave (with header) ... ");
  player.services.view->showNow(console);

  // A render stopped by a signal is partial, and never replaces a finished file.
  const auto completion = player.services.keyboard->stopSignal() != 0 ? OutputFile::Completion::Partial
                                                                      : OutputFile::Completion::Whole;
  flushSampleBuffer(player);
  player.midi.file.close();
  player.wave.rawSampleFile.close();
  player.speech.speechFile.close();

  if (player.output() == nullptr) prepareWaveFile(player);
  OutputFile& output = *player.output();
  const auto rawPath = player.scratchFile(rawSampleFileName);
  ByteReader raw;
  if (!raw.open(rawPath)) fatal("cannot open " + rawPath.string());
  ByteWriter wave;
  wave.open(output.renderFile(), ByteWriter::Mode::Create, shownWaveName(player, completion));
  const std::uint32_t length = sampleByteCount(rawPath);
  wave.write(riffWaveHeader(outFormat, length));
  copySamples(raw, wave, length);
  raw.close();
  wave.close();
  const std::string failure = output.commit(completion);
  if (!failure.empty()) fatal(failure);
  deleteFile(rawPath);

  consoleClear(console);
  consoleWriteLine(console, "Done! " + shownWaveName(player, completion) + " created.");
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
