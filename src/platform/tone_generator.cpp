#include "platform/tone_generator.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace kelvoran {
namespace {

// The kernel's PC-speaker driver: an input device that takes EV_SND / SND_TONE events with the
// frequency as the value (0 silences). A small thread silences each tone when its time is up,
// as the speaker's own timer chip did.
class HardwareSpeaker : public ToneGenerator {
 public:
  HardwareSpeaker(int fd, Clock& clock) : fd_(fd), clock_(clock), stopper_([this] { stopLoop(); }) {}
  ~HardwareSpeaker() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    stopper_.join();
    sound(0);
    ::close(fd_);
  }

  void request(int hertz, float ticks) override {
    if (ticks <= 0) {
      setTone(0, 0);
      return;
    }
    clock_.sleepUntil(endsAt());
    setTone(hertz, clock_.now() + ticks / ticksPerSecond);
  }

 private:
  double endsAt() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return end_;
  }

  void setTone(int hertz, double end) {
    sound(hertz);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      end_ = end;
    }
    wake_.notify_all();
  }

  void sound(int hertz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hertz;
    const ssize_t ignored = ::write(fd_, &event, sizeof event);  // a lost beep is harmless
    (void)ignored;
  }

  void stopLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (end_ > 0 && clock_.now() >= end_) {
        end_ = 0;
        lock.unlock();
        sound(0);
        lock.lock();
        continue;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
  }

  int fd_;
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  double end_ = 0;
  bool quit_ = false;
  std::thread stopper_;
};

}  // namespace

std::unique_ptr<ToneGenerator> openHardwareSpeaker(Clock& clock) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input/by-path", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find("pcspkr") == std::string::npos) continue;
    const int fd = ::open(entry.path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return std::make_unique<HardwareSpeaker>(fd, clock);
  }
  return nullptr;
}

}  // namespace kelvoran
