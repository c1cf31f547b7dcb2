#include "devices/fm_device.h"

namespace kelvoran {

void FmDevice::startUp() {
  // The sound starts with the chip, before the screen is taken over, so that a warning about
  // a missing audio device stays readable.
  audio_.setHeardAs("FM playback");
  audio_.open();
  chip_.reset();
}

}  // namespace kelvoran
