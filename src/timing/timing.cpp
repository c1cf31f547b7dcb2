#include "timing/timing.h"

#include <algorithm>
#include <limits>

#include "devices/opl.h"
#include "devices/pc_speaker.h"
#include "shell/player.h"
#include "shell/rounding.h"

namespace kelvoran {
namespace {

// Memory increments in one iteration of the counting loop.
constexpr int iterationCost = 300;

// 0.01 held in single precision, as the speed keys have always used it.
constexpr double speedStep = static_cast<double>(0.01f);

// A wait wakes this often to let the screen show what changed.
constexpr double frameSlice = 1.0 / 30.0;
constexpr std::int64_t audioSliceFrames = AudioOutput::sampleRate / 30;

// After falling behind by more than this (a long draw, a stopped process), waits restart from
// now instead of rushing to catch up.
constexpr double maxLateness = 0.25;

}  // namespace

void countingLoop(std::int32_t n) {
  // One iteration does a fixed run of memory increments, so it costs about what an iteration
  // cost on the machines the program was made for (near a microsecond). delayLoops then keeps
  // its old range, and a wait of up to half an hour fits its 32 bits; a bare counter would
  // run 300 million times a second here and overflow after seven seconds.
  volatile std::int32_t work = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (int k = 0; k < iterationCost; ++k) work = work + 1;
  }
}

void calibrateDelay(Player& player) {
  Clock& clock = *player.services.clock;
  std::int32_t n = 100;
  float dt = 0;
  do {
    const float t0 = clock.timeOfDay();
    n *= 2;
    countingLoop(n);
    dt = clock.timeOfDay() - t0;
    // On a machine fast enough to run 2^30 iterations within half a second the count would
    // overflow; the last measurement is then as good as any.
  } while (!(dt > 0.5f) && !(n > std::numeric_limits<std::int32_t>::max() / 2 && dt > 0));
  player.timing.loopRate = static_cast<double>(n) / static_cast<double>(dt);
  player.timing.delayLoops = toInt32(player.timing.loopRate, "the calibrated delay");
}

void useFixedDelay(Timing& timing) {
  timing.delayLoops = fixedDelayLoops;
  timing.loopRate = fixedDelayLoops;
}

namespace {

// Whether the MPU-401 bytes go to a file, so time is computed instead of waited.
bool capturingMpu(const Player& player) {
  return player.config.outputMode == Mpu401 && player.services.mpu != nullptr &&
         player.services.mpu->isCapture();
}

}  // namespace

bool waitsInRealTime(const Player& player) {
  const OutputMode mode = player.config.outputMode;
  if (mode >= WaveFile) return false;  // a render, or no device and no waiting at all
  if (capturingMpu(player)) return false;
  if (mode == Fm || mode == PcSpeaker) return !player.services.audio->isCapture();
  return true;
}

double waitLoops(const Player& player) {
  const Timing& t = player.timing;
  const double q = static_cast<double>(t.tempoBpm) / 60.0;
  const double p = static_cast<double>(player.midi.division) * q;
  const double s = static_cast<double>(t.deltaTicks) / p;
  return roundHalfEven(static_cast<double>(t.delayLoops) *
                       (s - static_cast<double>(t.waitCompensation)));
}

void waitDelta(Player& player) {
  Timing& t = player.timing;
  if (!(t.deltaTicks > 0)) return;
  const double loops = waitLoops(player);
  if (loops >= 1) passTime(player, loops / t.loopRate);
  t.waitCompensation = 0;
}

void passTime(Player& player, double seconds) {
  if (capturingMpu(player)) return;
  // An open audio output paces playback by its own clock instead.
  if (player.config.outputMode == Fm && oplPassTime(player, seconds)) return;
  if (player.config.outputMode == PcSpeaker && speakerPassTime(player, seconds)) return;
  Clock& clock = *player.services.clock;
  Timing& t = player.timing;
  const double now = clock.now();
  if (t.waitDeadline < now - maxLateness) t.waitDeadline = now;
  t.waitDeadline += seconds;
  while (!waitInterrupted(*player.services.keyboard)) {
    player.services.view->show(player.console);
    const double current = clock.now();
    if (current >= t.waitDeadline) break;
    clock.sleepUntil(std::min(t.waitDeadline, current + frameSlice));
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

bool playAudio(Player& player, std::int64_t frames) {
  AudioOutput& audio = *player.services.audio;
  if (!audio.isOpen()) return false;
  for (;;) {
    player.services.view->show(player.console);
    if (frames <= 0 || waitInterrupted(*player.services.keyboard)) break;
    const std::int64_t slice = std::min(frames, audioSliceFrames);
    audio.play(slice);
    frames -= slice;
  }
  return true;
}

void speedKey(Player& player, int key) {
  const double loops = player.timing.delayLoops;
  if (key == '-') {
    player.timing.delayLoops = toInt32(loops + loops * speedStep, "the delay");
  } else if (key == '=' || key == '+') {
    player.timing.delayLoops = toInt32(loops - loops * speedStep, "the delay");
  }
}

void tempoFromEvent(Player& player, std::int32_t microseconds) {
  // A tempo of 0 microseconds per quarter note has no meaning; the tempo stays as it was.
  if (microseconds == 0) return;
  player.timing.tempoBpm = static_cast<float>(60000000.0 / microseconds);
}

}  // namespace kelvoran
