// The OPL3 chip's register interface: where the FM output's register writes go.
#pragma once

namespace kelvoran {

struct OplPort {
  virtual ~OplPort() = default;
  // One register write: 000h-0FFh for array 0, 100h-1FFh for array 1; value 0-255.
  virtual void write(int reg, int value) = 0;
  // The chip has taken every write made so far, as it would have during the time a real
  // card's set-up takes, so that the first notes are not queued behind it.
  virtual void settle() {}
};

}  // namespace kelvoran
