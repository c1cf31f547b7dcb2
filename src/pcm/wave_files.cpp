#include "pcm/wave_files.h"

#include <cstdint>
#include <limits>

#include "platform/console.h"
#include "platform/riff_wave.h"
#include "platform/services.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

constexpr std::uint64_t waveHeaderLength = 44;

// The raw samples are copied in blocks of this size; the rest byte by byte.
constexpr std::size_t copyBlock = 1024;

// The length fields are 32-bit signed numbers in the original: a longer raw file does not fit.
constexpr std::uintmax_t mostSampleBytes =
    static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()) - riffOverhead;

std::uint32_t sampleByteCount(const ByteReader& raw) {
  if (raw.size() > mostSampleBytes) fatal(raw.path().string() + " is too long for a wave file");
  return static_cast<std::uint32_t>(raw.size());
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

// The samples went into the output as they were rendered: only the header's lengths are left
// to write, where the output can go back to them.
void finishDirectWave(WaveOutput& samples, OutputFile& output, OutputFile::Completion completion) {
  ByteWriter& wave = samples.rawSampleFile;
  const std::uint64_t length = renderedSampleCount(samples);
  if (length > mostSampleBytes) fatal(output.shownPlace(completion) + " is too long for a wave file");
  if (output.streamDescriptor() < 0) wave.overwriteStart(riffWaveHeader(samples.format, static_cast<std::uint32_t>(length)));
  wave.close();
  const std::string failure = output.commit(completion);
  if (!failure.empty()) fatal(failure);
}

}  // namespace

SoundCapacity waveFileCapacity(const WaveFormat& format) {
  return {static_cast<double>(mostSampleBytes) / (format.sampleRate * frameBytes(format)),
          mostSampleBytes + riffOverhead + 8};
}

void prepareWaveFile(WaveOutput& wave, const Services& services) {
  if (services.output == nullptr) {
    wave.ownOutput = std::make_unique<OutputFile>(workFile(services, waveFileName));
  }
}

OutputFile* waveOutputFile(WaveOutput& wave, const Services& services) {
  return services.output != nullptr ? services.output : wave.ownOutput.get();
}

void createRawSampleFile(WaveOutput& wave, const Services& services, bool waitForFolder) {
  if (services.output != nullptr) {
    OutputFile& output = *services.output;
    const std::string shown = output.shownPlace(OutputFile::Completion::Whole);
    wave.direct = true;
    if (output.streamDescriptor() >= 0) {
      wave.rawSampleFile.openDescriptor(output.streamDescriptor(), shown);
    } else {
      wave.rawSampleFile.open(output.renderFile(), ByteWriter::Mode::Create, shown);
    }
    return;
  }
  if (services.output == nullptr) {
    wave.folderLock.take(workFile(services, folderLockFileName), waitForFolder,
                         [&services] { return services.keyboard->stopSignal() != 0; });
  }
  wave.rawSampleFile.open(scratchFile(services, rawSampleFileName), ByteWriter::Mode::Private);
}

void startDirectWave(WaveOutput& wave, std::optional<std::uint64_t> samples) {
  if (!wave.direct || wave.headerWritten) return;
  wave.headerWritten = true;
  const bool known = samples && *samples <= mostSampleBytes;
  wave.rawSampleFile.write(known ? riffWaveHeader(wave.format, static_cast<std::uint32_t>(*samples))
                                 : riffWaveStreamHeader(wave.format));
}

void flushSampleBuffer(WaveOutput& wave) {
  const bool stream = wave.rawSampleFile.path().empty();
  startDirectWave(wave, stream ? std::nullopt : std::optional<std::uint64_t>(0));
  wave.rawSampleFile.write(wave.sampleBuffer);
  wave.sampleBuffer.clear();
}

std::uint64_t renderedSampleCount(const WaveOutput& wave) {
  const std::uint64_t header = wave.headerWritten ? waveHeaderLength : 0;
  return wave.rawSampleFile.bytesWritten() - header + wave.sampleBuffer.size();
}

std::string shownWaveName(const WaveOutput& wave, const Services& services,
                          OutputFile::Completion completion) {
  const OutputFile* output = services.output != nullptr ? services.output : wave.ownOutput.get();
  if (output == nullptr) return waveFileName;
  if (services.output != nullptr) return output->shownPlace(completion);
  return std::filesystem::path(output->shownPlace(completion)).filename().string();
}

void finishWaveFile(WaveOutput& samples, WaveFinishScreen& screen, const Console& shown,
                    const Services& services) {
  screen.showFinishing();
  services.view->showNow(shown);

  // A render stopped by a signal is partial, and never replaces a finished file.
  const auto completion = services.keyboard->stopSignal() != 0 ? OutputFile::Completion::Partial
                                                               : OutputFile::Completion::Whole;
  flushSampleBuffer(samples);
  if (samples.direct) {
    finishDirectWave(samples, *services.output, completion);
    screen.showWaveCreated("");  // the program says it, as for every render into a named file
    return;
  }
  const auto rawPath = samples.rawSampleFile.path();
  // Read back through the file that was written: a TEMP.WAV put in its place meanwhile is not.
  ByteReader raw = samples.rawSampleFile.closeForReading();

  if (waveOutputFile(samples, services) == nullptr) prepareWaveFile(samples, services);
  OutputFile& output = *waveOutputFile(samples, services);
  ByteWriter wave;
  wave.open(output.renderFile(), ByteWriter::Mode::Create,
            shownWaveName(samples, services, completion));
  const std::uint32_t length = sampleByteCount(raw);
  wave.write(riffWaveHeader(samples.format, length));
  copySamples(raw, wave, length);
  raw.close();
  wave.close();
  const std::string failure = output.commit(completion);
  if (!failure.empty()) fatal(failure);
  deleteFile(rawPath);

  // A render into a file named on the command line has its closing line said by the program,
  // once the file is in place, in every mode alike.
  screen.showWaveCreated(services.output != nullptr ? "" : shownWaveName(samples, services, completion));
}

void discardRawSampleFile(WaveOutput& wave) {
  if (!wave.rawSampleFile.isOpen()) return;
  const std::filesystem::path path = wave.rawSampleFile.path();
  try {
    wave.rawSampleFile.close();
  } catch (const FatalError&) {  // a file being thrown away need not have been written well
  }
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);  // a stream has no name
}

}  // namespace kelvoran
