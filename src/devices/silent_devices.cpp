// The two outputs where nothing sounds: one keeps the events' time, the other reads them
// through without waiting (and, as every mode above the PC speaker, makes TEMP.WAV).
#include "devices/output_device.h"
#include "pcm/wave_files.h"

namespace kelvoran {
namespace {

class SilentDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;
};

class SilentUnpacedDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;
  void prepareFiles() override { createRawSampleFile(player_); }
  bool waitsInRealTime() const override { return false; }
  void passDelta(float /*deltaTicks*/) override {}
};

}  // namespace

std::unique_ptr<OutputDevice> makeSilentDevice(Player& player) {
  return std::make_unique<SilentDevice>(player);
}

std::unique_ptr<OutputDevice> makeSilentUnpacedDevice(Player& player) {
  return std::make_unique<SilentUnpacedDevice>(player);
}

}  // namespace kelvoran
