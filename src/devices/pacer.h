// How a device lets the time between events pass: waited out on the clock, played through
// its own audio stream (whose output's clock paces it), rendered into a file, or passed at
// once by a capture.
#pragma once

#include <optional>

#include "timing/timing.h"

namespace kelvoran {

struct Console;
struct Services;

// What a device lets time pass with: the timing of the run and, for a wait on the clock or an
// audio output, the services and screen shown meanwhile, and what Space does during a wait.
struct Pacing {
  Timing& timing;
  const Services& services;
  const Console& console;
  PauseAction pause;
};

class Pacer {
 public:
  Pacer() = default;
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // Whether waits pass in real time: Space pauses and the speed keys show only then.
  virtual bool waitsInRealTime() const = 0;
  // Lets the current event's delta time pass.
  virtual void passDelta(float deltaTicks) = 0;
  // The seconds played so far, where the output's time runs apart from the song's (the PC
  // speaker plays a chord's tones one after another); none where it is the song's time.
  virtual std::optional<double> playedSeconds() const { return std::nullopt; }
  // Lets the seconds of a wait pass: on the device's own audio clock where it has one, else
  // on the clock; a capture to a file passes them at once.
  virtual void passSeconds(double seconds) = 0;
  // Space has paused playback: what sounds falls silent. Playback goes on with the next
  // event, so nothing is taken up again on resuming.
  virtual void pause() = 0;

 protected:
  ~Pacer() = default;
};

}  // namespace kelvoran
