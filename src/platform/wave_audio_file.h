// The audio output as a file: a RIFF/WAVE file of 16-bit stereo samples at 44100 Hz, written
// as fast as the samples can be computed (nothing waits in real time).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_output.h"

namespace kelvoran {

class WaveAudioFile : public AudioOutput {
 public:
  // `shownName` is the file as the user knows it, for messages; by default the path. With a
  // `stream` descriptor (a pipe, a FIFO) the sound is written there as it is made, and `path`
  // is not made; its header, written before the first frame, has the lengths of the frames
  // expected (expectFrames), or unknown lengths.
  explicit WaveAudioFile(std::filesystem::path path, std::string shownName = {}, int stream = -1);
  ~WaveAudioFile() override;  // closes without reporting; call close() where it matters
  WaveAudioFile(const WaveAudioFile&) = delete;
  WaveAudioFile& operator=(const WaveAudioFile&) = delete;

  // Creates the file; a file that cannot be created is a run-time failure.
  bool open() override;
  bool isOpen() const override { return file_ != nullptr; }
  void play(AudioSource& source, std::int64_t frames) override;
  // Writes the final lengths into the header.
  std::string close() override;
  bool isCapture() const override { return true; }
  std::optional<SoundCapacity> capacity() const override;
  void expectFrames(std::optional<std::uint64_t> frames) override { expectedFrames_ = frames; }

 private:
  void writeHeader(const std::string& header);
  // A stream's header, once, before what follows it; false when it could not be written.
  bool startStream();
  std::filesystem::path path_;
  std::string shownName_;
  std::FILE* file_ = nullptr;
  int stream_ = -1;
  bool streamStarted_ = false;
  std::optional<std::uint64_t> expectedFrames_;
  std::uint64_t dataBytes_ = 0;
  std::vector<std::int16_t> block_;
  std::vector<unsigned char> bytes_;
};

}  // namespace kelvoran
