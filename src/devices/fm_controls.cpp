#include "devices/fm_controls.h"

#include <cmath>

namespace kelvoran {
namespace {

constexpr double decibelsPerStep = 0.75;
constexpr int fullAttenuationSteps = 63;

}  // namespace

int fmAttenuationSteps(int volume, int expression, int fullVolume) {
  const double db = gmAttenuationDb(volume, expression, fullVolume);
  if (!(db < fullAttenuationSteps * decibelsPerStep)) return fullAttenuationSteps;
  return static_cast<int>(std::nearbyint(db / decibelsPerStep));
}

int fmAttenuationSteps(const ChannelControls& controls) {
  return fmAttenuationSteps(controls.volume, controls.expression, controls.fullVolume);
}

// Within two steps past the range the floor is within 1.5 dB of the curve, and the voices
// sound at it; beyond, they would stay 47 dB down however far the curve falls.
bool fmChannelSilent(const ChannelControls& controls) {
  constexpr int graceSteps = 2;
  return !(gmAttenuationDb(controls.volume, controls.expression, controls.fullVolume) <=
           (fullAttenuationSteps + graceSteps) * decibelsPerStep);
}

int panOutputs(int pan) {
  constexpr int leftUpTo = 42;
  constexpr int bothUpTo = 84;
  if (pan <= leftUpTo) return 1;
  if (pan <= bothUpTo) return 3;
  return 2;
}

}  // namespace kelvoran
