// Time: a steady clock for waiting.
#pragma once

namespace kelvoran {

struct Clock {
  virtual ~Clock() = default;
  // Seconds on a steady clock that never jumps.
  virtual double now() = 0;
  // Sleeps until now() reaches the deadline; may return early when a signal arrives.
  virtual void sleepUntil(double deadline) = 0;
};

// Waits one second on the steady clock.
inline void pauseOneSecond(Clock& clock) { clock.sleepUntil(clock.now() + 1.0); }

}  // namespace kelvoran
