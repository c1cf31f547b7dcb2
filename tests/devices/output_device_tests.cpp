#include "devices/output_device.h"

#include <gtest/gtest.h>

#include "platform/audio_output.h"
#include "platform/mpu_port.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// An audio file: open at once, and takes every frame without waiting.
struct CaptureAudio : test::SilentAudioOutput {
  bool open() override { return true; }
  bool isOpen() const override { return true; }
  bool isCapture() const override { return true; }
};

struct CaptureMpu : NullMpuPort {
  bool isCapture() const override { return true; }
};

TEST(OutputDevices, OnlyLiveOutputsWaitInRealTime) {
  struct Case {
    OutputMode mode;
    bool captured;
    bool realTime;
  };
  // WaveFile and NoneUnpaced expect false even with nothing captured: there the mode alone
  // decides, not the port.
  const Case cases[] = {
      {OutputMode::None, false, true},        {OutputMode::Fm, false, true},
      {OutputMode::Fm, true, false},          {OutputMode::Mpu401, false, true},
      {OutputMode::Mpu401, true, false},      {OutputMode::PcSpeaker, false, true},
      {OutputMode::PcSpeaker, true, false},   {OutputMode::WaveFile, false, false},
      {OutputMode::NoneUnpaced, false, false},
  };
  for (const auto& c : cases) {
    test::TestRun t;
    kelvoran::Run& p = t.run();
    CaptureAudio captureAudio;
    test::SilentAudioOutput noDevice;
    NullMpuPort liveMpu;
    CaptureMpu captureMpu;
    // Both ports switch together, so a captured row does not show which of the two its mode
    // consulted.
    p.services.audio = c.captured ? static_cast<AudioOutput*>(&captureAudio) : &noDevice;
    p.services.mpu = c.captured ? static_cast<MpuPort*>(&captureMpu) : &liveMpu;
    test::useOutput(p, c.mode);
    EXPECT_EQ(p.device->waitsInRealTime(), c.realTime) << c.mode << " " << c.captured;
    // For these two modes only the flag is checked; they are neither started nor made to wait.
    if (c.mode == OutputMode::WaveFile || c.mode == OutputMode::NoneUnpaced) continue;
    p.device->startUp();
    p.device->passSeconds(2);
    // Of the two seconds asked for, a live row sleeps 2.0 and a captured one 0.0.
    EXPECT_DOUBLE_EQ(t.clock.slept, c.realTime ? 2.0 : 0.0) << c.mode << " " << c.captured;
  }
}

}  // namespace
}  // namespace kelvoran
