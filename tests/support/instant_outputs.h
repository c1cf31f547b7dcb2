// Outputs that take no real time, so that the input alone decides how long a whole run takes:
// what the player fuzzer runs with, and what its stored findings are replayed with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio_output.h"
#include "platform/mpu_port.h"
#include "platform/opl_port.h"
#include "support/fakes.h"

namespace kelvoran::test {

// MIDI bytes captured as to a file: no real-time waits.
struct CaptureMpuPort : RecordingMpuPort {
  bool isCapture() const override { return true; }
};

// The FM chip's registers are only counted.
struct CountingOplPort : OplPort {
  long writes = 0;
  void write(int reg, int) override {
    if (reg < 0 || reg > 0x1FF) __builtin_trap();  // only the two register arrays exist
    ++writes;
  }
};

// A real output plays a long rest for as long as it lasts, a thirtieth of a second at a time,
// and only a stop ends it sooner; played at once, a rest of hours would still take millions of
// slices. So after ten minutes of audio the listener stops the program as with Ctrl-C, which is
// one of its defined ends.
struct InstantAudioOutput : AudioOutput {
  static constexpr std::int64_t patienceFrames = std::int64_t{sampleRate} * 600;
  explicit InstantAudioOutput(ScriptedKeyboard& listener) : listener_(listener) {}
  bool open() override { return true; }
  bool isOpen() const override { return true; }
  void play(AudioSource&, std::int64_t frames) override {
    played_ += frames;
    if (played_ > patienceFrames) listener_.stop = true;
  }
  std::string close() override { return {}; }

 private:
  ScriptedKeyboard& listener_;
  std::int64_t played_ = 0;
};

// The settings of the player fuzzer's modes, picked by its first input byte modulo 3.
inline constexpr const char* fuzzModeConfigs[] = {"4,0,100\nspeech\n", "2,0,100\nspeech\n",
                                                  "1,0,100\nspeech\n"};

}  // namespace kelvoran::test
