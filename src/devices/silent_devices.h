// The two outputs where nothing sounds: one keeps the events' time, the other reads them
// through without waiting (and, as every mode above the PC speaker, makes TEMP.WAV).
#pragma once

#include "devices/output_device.h"
#include "pcm/wave_files.h"

namespace kelvoran {

class SilentDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;
};

class SilentUnpacedDevice : public OutputDevice {
 public:
  SilentUnpacedDevice(Pacing pacing, const Services& services)
      : OutputDevice(std::move(pacing)), services_(services) {}

  void prepareFiles() override { createRawSampleFile(wave_, services_, false); }
  bool waitsInRealTime() const override { return false; }
  void passDelta(float /*deltaTicks*/) override {}
  void discardFiles() override { discardRawSampleFile(wave_); }

 private:
  const Services& services_;
  WaveOutput wave_;  // TEMP.WAV, made and left empty
};

}  // namespace kelvoran
