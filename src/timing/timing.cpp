#include "timing/timing.h"

#include <algorithm>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen_view.h"
#include "platform/services.h"
#include "common/rounding.h"

namespace kelvoran {
namespace {

// 0.01 held in single precision, as the speed keys have always used it.
constexpr double speedStep = static_cast<double>(0.01f);

// A wait wakes this often to let the screen show what changed.
constexpr double frameSlice = 1.0 / 30.0;

// While paused, the keyboard is polled this often.
constexpr double pausePollSlice = 0.05;

// After falling behind by more than this (a long draw, a stopped process), waits restart from
// now instead of rushing to catch up.
constexpr double maxLateness = 0.25;

}  // namespace

void setWaitCompensation(Timing& timing, float seconds) { timing.waitCompensation = seconds; }

double deltaSeconds(float tempoBpm, std::int32_t division, float deltaTicks) {
  const double q = static_cast<double>(tempoBpm) / 60.0;
  const double p = static_cast<double>(division) * q;
  return static_cast<double>(deltaTicks) / p;
}

std::int32_t deltaSampleCount(float tempoBpm, std::int32_t division, float deltaTicks, double sampleRate) {
  if (!(deltaTicks > 0)) return 0;
  const double ticksPerSecond = division * (static_cast<double>(tempoBpm) / 60);
  return toInt32(deltaTicks / ticksPerSecond * sampleRate, "sample count");
}

double waitLoops(const Timing& timing, std::int32_t division, float deltaTicks) {
  const double s = deltaSeconds(timing.tempoBpm, division, deltaTicks);
  return roundHalfEven(static_cast<double>(timing.delayLoops) *
                       (s - static_cast<double>(timing.waitCompensation)));
}

std::optional<double> takeWait(Timing& timing, std::int32_t division, float deltaTicks) {
  if (!(deltaTicks > 0)) return std::nullopt;
  const double loops = waitLoops(timing, division, deltaTicks);
  timing.waitCompensation = 0;
  if (!(loops >= 1)) return std::nullopt;
  return loops / fixedDelayLoops;
}

void waitOnClock(Timing& timing, const Services& services, const Console& console, double seconds,
                 const PauseAction& pause) {
  Clock& clock = *services.clock;
  const double now = clock.now();
  if (timing.waitDeadline < now - maxLateness) timing.waitDeadline = now;
  timing.waitDeadline += seconds;
  while (!waitInterrupted(*services.keyboard)) {
    if (services.keyboard->takeWaitingSpace()) {
      const double pausedAt = clock.now();
      pause();
      timing.waitDeadline += clock.now() - pausedAt;  // the clock of the song stood still
      continue;
    }
    services.view->show(console);
    const double current = clock.now();
    if (current >= timing.waitDeadline) break;
    clock.sleepUntil(std::min(timing.waitDeadline, current + frameSlice));
  }
  const double left = std::max(timing.waitDeadline - clock.now(), 0.0);
  noteUnwaitedShare(timing, seconds > 0 ? std::min(left / seconds, 1.0) : 0);
}

void noteUnwaitedShare(Timing& timing, double share) {
  timing.unwaitedSongSeconds =
      share > 0 && timing.division > 0 ? share * deltaSeconds(timing.tempoBpm, timing.division, timing.deltaTicks) : 0;
}

void holdWhilePaused(const Services& services, const Console& console) {
  Keyboard& keyboard = *services.keyboard;
  Clock& clock = *services.clock;
  while (!waitInterrupted(keyboard) && !keyboard.takeWaitingSpace()) {
    services.view->show(console);
    clock.sleepUntil(clock.now() + pausePollSlice);
  }
}

std::int64_t advanceAudioClock(AudioClock& clock, double seconds) {
  clock.secondsPassed += std::max(seconds, 0.0);
  const double dueFrames = roundHalfEven(clock.secondsPassed * AudioOutput::sampleRate);
  // Only rests of millions of years come near; a frame count past 2^62 is refused.
  if (!(dueFrames < 0x1p62)) fatal("the time of the song does not fit a 64-bit count of frames");
  const auto due = static_cast<std::int64_t>(dueFrames);
  const std::int64_t frames = due - clock.framesPassed;
  clock.framesPassed = due;
  return frames;
}

bool speedKey(Timing& timing, int key) {
  const double loops = timing.delayLoops;
  if (key == '-') {
    timing.delayLoops = toInt32(loops + loops * speedStep, "the delay");
  } else if (key == '=' || key == '+') {
    timing.delayLoops = toInt32(loops - loops * speedStep, "the delay");
  } else {
    return false;
  }
  return true;
}

std::int32_t speedPercent(const Timing& timing) {
  if (timing.delayLoops <= 0) return 0;
  return toInt32(100.0 * fixedDelayLoops / timing.delayLoops, "the speed");
}

void tempoFromEvent(Timing& timing, std::int32_t microseconds) {
  // A tempo of 0 microseconds per quarter note has no meaning; the tempo stays as it was.
  if (microseconds == 0) return;
  timing.tempoBpm = static_cast<float>(60000000.0 / microseconds);
}

}  // namespace kelvoran
