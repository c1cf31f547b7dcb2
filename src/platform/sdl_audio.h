// The audio output as the machine's sound device, through SDL2, which is loaded when the
// device is opened. The device's own clock paces playback: samples are queued at most a few
// tens of milliseconds ahead of what it plays.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_output.h"

namespace kelvoran {

class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput();
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Without a device (a headless machine), one warning line on standard error and false.
  bool open() override;
  bool isOpen() const override { return device_ != 0 || closedAtRest_; }
  void preferSmallBuffer() override { small_ = true; }
  void rest() override;
  void play(AudioSource& source, std::int64_t frames) override;
  std::string close() override;

 private:
  struct Library;

  void openDevice();
  void waitForRoom(int frames);
  void shutDown();
  std::unique_ptr<Library> sdl_;
  bool tried_ = false;
  bool small_ = false;  // a live instrument's: blocks of 128 frames, 512 queued at most
  bool resting_ = false;  // paused by rest(), until the next play()
  bool closedAtRest_ = false;  // closed after a second at rest, opened at the next play()
  std::chrono::steady_clock::time_point restingSince_;
  bool subsystemUp_ = false;
  std::uint32_t device_ = 0;
  std::vector<std::int16_t> block_;
};

}  // namespace kelvoran
