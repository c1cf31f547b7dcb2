#include "devices/fm_device.h"

#include <algorithm>

namespace kelvoran {
namespace {

// While a vibrato or a glide moves a pitch, time passes in steps this long at most, each
// followed by the voices' retuning: 200 frequency updates a second.
constexpr double pitchStepSeconds = 0.005;

}  // namespace

void FmDevice::passSeconds(double seconds) {
  while (seconds > 0 && voices_.pitchMoving()) {
    const double step = std::min(seconds, pitchStepSeconds);
    AudioDevice::passSeconds(step);
    voices_.advance(step);
    seconds -= step;
  }
  if (seconds <= 0) return;
  AudioDevice::passSeconds(seconds);
  voices_.advance(seconds);
}

void FmDevice::startUp() {
  // The sound starts with the chip, before the screen is taken over, so that a warning about
  // a missing audio device stays readable.
  stream_.open("FM playback");
  chip_.reset();
}

}  // namespace kelvoran
