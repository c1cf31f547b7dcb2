// The sound device through SDL2: a missing device, and a device whose clock paces playback.
// SDL_AUDIODRIVER chooses the driver: one that does not exist, or SDL's silent "dummy"
// driver, which consumes samples in real time as a sound card does.
#include "platform/sdl_audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "support/fakes.h"

namespace kelvoran {
namespace {

using test::SilentSource;

struct SdlDriver {
  explicit SdlDriver(const char* name) { ::setenv("SDL_AUDIODRIVER", name, 1); }
  ~SdlDriver() { ::unsetenv("SDL_AUDIODRIVER"); }
};

TEST(SdlAudio, WithoutADeviceOneWarningLineAndPlayingDoesNothing) {
  const SdlDriver driver("no-such-driver");
  SilentSource source;
  SdlAudioOutput audio;
  ::testing::internal::CaptureStderr();
  const bool first = audio.open();
  const bool second = audio.open();
  audio.play(source, 44100);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(audio.isOpen());
  EXPECT_EQ(source.frames, 0);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
  EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
  EXPECT_EQ(audio.close(), "");
}

TEST(SdlAudio, TheDeviceTakesSamplesOnlyAsFastAsItPlaysThem) {
  const SdlDriver driver("dummy");
  SilentSource source;
  SdlAudioOutput audio;
  ASSERT_TRUE(audio.open());
  const auto start = std::chrono::steady_clock::now();
  audio.play(source, 22050);  // half a second
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(source.frames, 22050);
  // Only what the device queues ahead (under 60 ms) may be taken before it is played; the
  // margin is wide because the dummy device's thread may run late on a loaded machine.
  EXPECT_GE(seconds, 0.5 - 0.15);
  EXPECT_EQ(audio.close(), "");
}

}  // namespace
}  // namespace kelvoran
