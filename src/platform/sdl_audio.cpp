#include "platform/sdl_audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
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
// A live instrument's: 2.9 ms blocks, at most 11.6 ms queued ahead.
constexpr int smallDeviceFrames = 128;
constexpr int smallMaxQueuedFrames = 512;


void sleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The library's soname: only SDL2's ABI, which these declarations are compiled against.
constexpr const char* sdlLibrary = "libSDL2-2.0.so.0";

template <typename Function>
bool bind(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

// The SDL calls the output makes, looked up in the library once it is loaded. SDL and the
// sound servers it brings in (sixty libraries in all) are loaded only when a live audio
// device is opened, so a render or --version never maps them.
struct SdlAudioOutput::Library {
  void* handle = nullptr;
  decltype(&SDL_SetHint) setHint = nullptr;
  decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
  decltype(&SDL_GetError) getError = nullptr;
  decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
  decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus = nullptr;
  decltype(&SDL_QueueAudio) queueAudio = nullptr;
  decltype(&SDL_GetQueuedAudioSize) getQueuedAudioSize = nullptr;

  // Loads the library; what failed, or empty. It stays loaded for the rest of the process.
  std::string load() {
    handle = dlopen(sdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::string("cannot load ") + sdlLibrary;
    const bool all = bind(handle, "SDL_SetHint", setHint) &&
                     bind(handle, "SDL_InitSubSystem", initSubSystem) &&
                     bind(handle, "SDL_QuitSubSystem", quitSubSystem) &&
                     bind(handle, "SDL_GetError", getError) &&
                     bind(handle, "SDL_OpenAudioDevice", openAudioDevice) &&
                     bind(handle, "SDL_CloseAudioDevice", closeAudioDevice) &&
                     bind(handle, "SDL_PauseAudioDevice", pauseAudioDevice) &&
                     bind(handle, "SDL_GetAudioDeviceStatus", getAudioDeviceStatus) &&
                     bind(handle, "SDL_QueueAudio", queueAudio) &&
                     bind(handle, "SDL_GetQueuedAudioSize", getQueuedAudioSize);
    return all ? "" : std::string(sdlLibrary) + " lacks the audio calls";
  }
};

SdlAudioOutput::SdlAudioOutput() : sdl_(std::make_unique<Library>()) {}

SdlAudioOutput::~SdlAudioOutput() { shutDown(); }

void SdlAudioOutput::openDevice() {
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = small_ ? smallDeviceFrames : deviceFrames;
  // No changes allowed: SDL converts to whatever the device needs.
  device_ = sdl_->openAudioDevice(nullptr, 0, &want, nullptr, 0);
}

bool SdlAudioOutput::open() {
  if (tried_) return isOpen();
  tried_ = true;
  std::string failure;
  {
    const QuietStandardError quiet;
    failure = sdl_->load();
    // The program handles Ctrl-C and SIGTERM itself.
    if (failure.empty()) sdl_->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    subsystemUp_ = failure.empty() && sdl_->initSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystemUp_) openDevice();
    if (device_ == 0 && failure.empty()) failure = sdl_->getError();
  }
  if (device_ == 0) {
    std::fprintf(stderr, "kelvoran: no audio device (%s); %s is silent\n", failure.c_str(),
                 heardAs().c_str());
    shutDown();
    return false;
  }
  sdl_->pauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::waitForRoom(int frames) {
  for (;;) {
    const auto queued = static_cast<int>(sdl_->getQueuedAudioSize(device_) / bytesPerFrame);
    const int excess = queued + frames - (small_ ? smallMaxQueuedFrames : maxQueuedFrames);
    if (excess <= 0) return;
    sleepSeconds(std::max(excess, 64) / static_cast<double>(sampleRate));
  }
}

// A device paused still plays silence of its own, at the cost of a thread that wakes for
// every block: after a second at rest it is closed, and opened again for the next sound.
void SdlAudioOutput::rest() {
  if (device_ == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!resting_) {
    sdl_->pauseAudioDevice(device_, 1);
    resting_ = true;
    restingSince_ = now;
  } else if (now - restingSince_ > std::chrono::seconds(1)) {
    const QuietStandardError quiet;
    sdl_->closeAudioDevice(device_);
    device_ = 0;
    closedAtRest_ = true;
  }
}

void SdlAudioOutput::play(AudioSource& source, std::int64_t frames) {
  if (frames > 0 && closedAtRest_) {
    const QuietStandardError quiet;
    closedAtRest_ = false;
    openDevice();
    resting_ = true;  // it opens paused
    if (device_ == 0) std::fprintf(stderr, "kelvoran: the audio device cannot be opened again; %s is silent\n", heardAs().c_str());
  }
  if (resting_ && device_ != 0 && frames > 0) {
    sdl_->pauseAudioDevice(device_, 0);
    resting_ = false;
  }
  while (frames > 0 && device_ != 0) {
    // A device that stopped (unplugged) would never make room again: playback goes on
    // without it, keeping time on the clock.
    if (sdl_->getAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
      std::fprintf(stderr, "kelvoran: the audio device stopped; %s is silent\n", heardAs().c_str());
      shutDown();
      return;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(frames, deviceFrames));
    waitForRoom(n);
    block_.assign(2 * static_cast<std::size_t>(n), 0);
    source.render(block_.data(), n);
    sdl_->queueAudio(device_, block_.data(), static_cast<Uint32>(block_.size() * 2));
    frames -= n;
  }
}

std::string SdlAudioOutput::close() {
  // What is still queued is the end of the music: let it play (a few tens of milliseconds).
  if (device_ != 0) {
    sleepSeconds(sdl_->getQueuedAudioSize(device_) / bytesPerFrame / static_cast<double>(sampleRate));
  }
  shutDown();
  return {};
}

void SdlAudioOutput::shutDown() {
  if (device_ != 0) sdl_->closeAudioDevice(device_);
  device_ = 0;
  closedAtRest_ = false;
  if (subsystemUp_) sdl_->quitSubSystem(SDL_INIT_AUDIO);
  subsystemUp_ = false;
}

}  // namespace kelvoran
