// The OPL3 chip's register interface: where the FM output's register writes go.
#pragma once

namespace kelvoran {

struct OplPort {
  virtual ~OplPort() = default;
  // One register write: 000h-0FFh for array 0, 100h-1FFh for array 1; value 0-255.
  virtual void write(int reg, int value) = 0;
};

// No chip: writes go nowhere.
struct SilentOplPort : OplPort {
  void write(int, int) override {}
};

// The shared stateless instance that services default to.
OplPort& silentOplPort();

}  // namespace kelvoran
