// A recording of the FM chip's register stream: every register write and every wait.
#pragma once

#include <cstdint>
#include <string>

namespace kelvoran {

struct OplCapture {
  virtual ~OplCapture() = default;
  // One register write, numbered as for the OPL port (100h-1FFh for array 1).
  virtual void write(int reg, int value) = 0;
  // Playback time passing, in samples at 44100 Hz.
  virtual void wait(std::int64_t samples) = 0;
  // Ends the recording. An empty text, or what failed.
  virtual std::string close() = 0;
};

// No recording.
struct NoOplCapture : OplCapture {
  void write(int, int) override {}
  void wait(std::int64_t) override {}
  std::string close() override { return {}; }
};

// The shared stateless instance that services default to.
OplCapture& noOplCapture();

}  // namespace kelvoran
