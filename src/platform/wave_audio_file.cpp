#include "platform/wave_audio_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/byte_file.h"
#include "platform/riff_wave.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;
constexpr int framesPerBlock = 4096;
// The most sample bytes a RIFF length field can count, whole frames only.
constexpr std::uint64_t maxDataBytes =
    (std::numeric_limits<std::uint32_t>::max() - riffOverhead) / bytesPerFrame * bytesPerFrame;

// 16-bit signed samples, left and right.
constexpr WaveFormat fileFormat{channels, AudioOutput::sampleRate, 16};

std::string waveHeader(std::uint32_t dataBytes) { return riffWaveHeader(fileFormat, dataBytes); }

// RIFF samples are little-endian whatever the machine.
void toLittleEndian(const std::vector<std::int16_t>& samples, std::vector<unsigned char>& bytes) {
  bytes.resize(2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
}

}  // namespace

WaveAudioFile::WaveAudioFile(std::filesystem::path path, std::string shownName, int stream)
    : path_(std::move(path)), shownName_(shownName.empty() ? path_.string() : std::move(shownName)), stream_(stream) {}

WaveAudioFile::~WaveAudioFile() {
  if (file_ != nullptr) WaveAudioFile::close();  // a destructor calls its own class's close
}

std::optional<SoundCapacity> WaveAudioFile::capacity() const {
  return SoundCapacity{static_cast<double>(maxDataBytes / bytesPerFrame) / sampleRate, maxDataBytes + riffOverhead + 8};
}

bool WaveAudioFile::open() {
  if (file_ != nullptr) return true;
  if (stream_ >= 0) {
    const int copy = ::dup(stream_);
    file_ = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (file_ == nullptr && copy >= 0) ::close(copy);
  } else {
    file_ = createNewFile(path_);
  }
  if (file_ == nullptr) fatal("cannot create " + shownName_ + ": " + std::strerror(errno));
  if (stream_ < 0) writeHeader(waveHeader(0));  // a stream's waits for the frames expected
  return true;
}

bool WaveAudioFile::startStream() {
  if (stream_ < 0 || streamStarted_) return true;
  streamStarted_ = true;
  const bool known = expectedFrames_ && *expectedFrames_ <= maxDataBytes / bytesPerFrame;
  const std::string header = known ? waveHeader(static_cast<std::uint32_t>(*expectedFrames_ * bytesPerFrame))
                                   : riffWaveStreamHeader(fileFormat);
  return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

void WaveAudioFile::writeHeader(const std::string& header) {
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) writeFailure(shownName_, errno);
}

void WaveAudioFile::play(AudioSource& source, std::int64_t frames) {
  if (file_ == nullptr) return;
  // A rest of many hours would otherwise fill the disk with a file no reader can take.
  if (static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)) >
      (maxDataBytes - dataBytes_) / bytesPerFrame) {
    fatal("the sound is longer than " + shownName_ + " can hold (4 GiB)");
  }
  if (!startStream()) writeFailure(shownName_, errno);
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, framesPerBlock));
    block_.assign(2 * static_cast<std::size_t>(n), 0);
    source.render(block_.data(), n);
    toLittleEndian(block_, bytes_);
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) writeFailure(shownName_, errno);
    dataBytes_ += static_cast<std::uint64_t>(n) * bytesPerFrame;
    frames -= n;
  }
}

std::string WaveAudioFile::close() {
  if (file_ == nullptr) return {};
  const bool started = startStream();
  std::FILE* file = std::exchange(file_, nullptr);
  // A file longer than a RIFF header can describe keeps the largest length it can hold.
  const auto bytes = static_cast<std::uint32_t>(std::min(dataBytes_, maxDataBytes));
  const std::string header = waveHeader(bytes);
  // A stream cannot go back: its header keeps the lengths it started with.
  const bool written = stream_ >= 0 ? started && std::fflush(file) == 0
                                    : std::fseek(file, 0, SEEK_SET) == 0 &&
                                          std::fwrite(header.data(), 1, header.size(), file) == header.size();
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written && error == EPIPE) return {};  // the reader had enough
  if (!written || !closed) {
    return "cannot finish " + shownName_ + ": " + std::strerror(written ? errno : error);
  }
  return {};
}

}  // namespace kelvoran
