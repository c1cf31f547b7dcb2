// What the FM chip and the PC speaker share as outputs: both are heard through the audio
// output, whose clock then paces playback, or written through it into a WAV file, where time
// passes at once and the seconds written are the render's progress.
#pragma once

#include <optional>

#include "devices/output_device.h"

namespace kelvoran {

class AudioDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;

  bool waitsInRealTime() const override;
  void passSeconds(double seconds) override;
  std::optional<double> renderedSeconds() const override;
  std::optional<SoundCapacity> renderCapacity() const override;
  bool canRenderToFile() const override { return true; }

 protected:
  // Lets the seconds pass on the device's own audio clock; false when no audio output is open
  // (time then passes on the clock).
  virtual bool passOnAudioClock(double seconds) = 0;

 private:
  double rendered_ = 0;
};

}  // namespace kelvoran
