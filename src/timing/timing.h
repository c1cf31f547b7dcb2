// Timing of the live outputs: the calibrated delay, delta-time waits, tempo and speed keys.
//
// The original waited with a busy counting loop whose speed it measured at start. Nothing is
// measured any more: `delayLoops` starts at 1,000,000 iterations a second (the speed keys
// scale it as they always did), and each wait of L iterations is realised as L / 1,000,000
// seconds of sleep on the steady clock, so a run starts at once and costs no CPU while it
// waits. L is counted in double precision, so a rest of hours waits for hours instead of
// overflowing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvoran {

struct Clock;
struct Console;
struct Services;

// Audio time of an output that paces playback: the seconds of playback passed so far and the
// frames of audio they came to.
struct AudioClock {
  double secondsPassed = 0;
  std::int64_t framesPassed = 0;
};

// Iterations of the counting loop in one second: delayLoops before any speed key.
inline constexpr std::int32_t fixedDelayLoops = 1000000;

struct Timing {
  std::int32_t division = 0;  // ticks per quarter note, from the file header
  float tempoBpm = 0;    // quarter notes per minute
  float deltaTicks = 0;  // the current event's delta time
  std::int32_t delayLoops = fixedDelayLoops;  // loop iterations per second, scaled by the speed keys
  float waitCompensation = 0;  // seconds the output already spent since the last wait
  double waitDeadline = 0;     // steady-clock time the last wait ran to
  // The song seconds of the last wait that a stop left unwaited (0 when it ran out), so that
  // a stop during a rest tells the time reached, not the time waited for.
  double unwaitedSongSeconds = 0;
};

// Notes the share (0-1) of the current delta's wait that was left when the wait ended.
void noteUnwaitedShare(Timing& timing, double share);

// Acts on "-", "=" and "+"; whether the key was one of them.
bool speedKey(Timing& timing, int key);
// The speed the keys have set, in per cent of the speed at start.
std::int32_t speedPercent(const Timing& timing);
void tempoFromEvent(Timing& timing, std::int32_t microseconds);

// Time an output has already spent since the last wait, made up in the next one.
void setWaitCompensation(Timing& timing, float seconds);

// The seconds a delta time lasts in the song at the given tempo, before the speed keys.
double deltaSeconds(float tempoBpm, std::int32_t division, float deltaTicks);

// The samples a delta time renders into at `sampleRate`; a count past 32 bits is a run-time
// failure.
std::int32_t deltaSampleCount(float tempoBpm, std::int32_t division, float deltaTicks, double sampleRate);

// The number of counting-loop iterations a delta time waits (before compensation is known to
// be used up), a whole number; fixedDelayLoops of them last one second.
double waitLoops(const Timing& timing, std::int32_t division, float deltaTicks);

// The seconds a delta time waits, or none when it waits for nothing; a wait uses up the
// compensation, a zero delta keeps it for the next.
std::optional<double> takeWait(Timing& timing, std::int32_t division, float deltaTicks);

// What a wait does when Space is pressed during it: pauses playback, returning once it is to
// go on (resumed, or about to end).
using PauseAction = std::function<void()>;

// Lets the given seconds of playback pass on the clock. Consecutive waits run from one
// deadline to the next, so time spent between them (drawing, device writes) does not
// accumulate as drift. Escape, q or a stop request ends the wait early; the rest of the event
// step then runs. Space pauses within the wait: the clock stops, and the rest of the wait
// follows the pause. The screen is shown as it changes meanwhile.
void waitOnClock(Timing& timing, const Services& services, const Console& console, double seconds,
                 const PauseAction& pause);

// While playback is paused: shows the screen and sleeps between polls until Space is pressed
// again (taken), or a key that ends the run (left waiting) or a stop request arrives.
void holdWhilePaused(const Services& services, const Console& console);

// The frames of audio that `seconds` more of playback come to; the rounding remainder is
// carried to the next call, so audio time never drifts from playback time.
std::int64_t advanceAudioClock(AudioClock& clock, double seconds);

}  // namespace kelvoran
