#include "platform/sdl_audio.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/quiet_stderr.h"

namespace kelvoran {
namespace {

constexpr int bytesPerFrame = 4;
// The device takes samples in blocks of this many frames (11.6 ms).
constexpr int deviceFrames = 512;
// At most this much is queued ahead of what the device plays (46 ms): together with the
// device's block, a change made at an event step is heard well within 100 ms.
constexpr int maxQueuedFrames = 2048;


void sleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

SdlAudioOutput::~SdlAudioOutput() { shutDown(); }

bool SdlAudioOutput::open() {
  if (tried_) return isOpen();
  tried_ = true;
  std::string failure;
  {
    const QuietStandardError quiet;
    // The program handles Ctrl-C and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    subsystemUp_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystemUp_) {
      SDL_AudioSpec want{};
      want.freq = sampleRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = deviceFrames;
      // No changes allowed: SDL converts to whatever the device needs.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (device_ == 0) failure = SDL_GetError();
  }
  if (device_ == 0) {
    std::fprintf(stderr, "kelvoran: no audio device (%s); %s is silent\n", failure.c_str(),
                 heardAs().c_str());
    shutDown();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::waitForRoom(int frames) {
  for (;;) {
    const auto queued = static_cast<int>(SDL_GetQueuedAudioSize(device_) / bytesPerFrame);
    const int excess = queued + frames - maxQueuedFrames;
    if (excess <= 0) return;
    sleepSeconds(std::max(excess, 64) / static_cast<double>(sampleRate));
  }
}

void SdlAudioOutput::play(std::int64_t frames) {
  while (frames > 0 && device_ != 0) {
    // A device that stopped (unplugged) would never make room again: playback goes on
    // without it, keeping time on the clock.
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
      std::fprintf(stderr, "kelvoran: the audio device stopped; %s is silent\n", heardAs().c_str());
      shutDown();
      return;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(frames, deviceFrames));
    waitForRoom(n);
    mixer_.mix(block_, n);
    SDL_QueueAudio(device_, block_.data(), static_cast<Uint32>(block_.size() * 2));
    frames -= n;
  }
}

std::string SdlAudioOutput::close() {
  // What is still queued is the end of the music: let it play (a few tens of milliseconds).
  if (device_ != 0) {
    sleepSeconds(SDL_GetQueuedAudioSize(device_) / bytesPerFrame / static_cast<double>(sampleRate));
  }
  shutDown();
  return {};
}

void SdlAudioOutput::shutDown() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemUp_ = false;
}

}  // namespace kelvoran
