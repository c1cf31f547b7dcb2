// The keyboard: at most one waiting character per poll, never blocking.
#pragma once

namespace kelvoran {

struct Keyboard {
  static constexpr int None = -1;
  static constexpr int Escape = 0x1B;

  virtual ~Keyboard() = default;
  // One waiting character, or None. After Ctrl-C or SIGTERM every poll gives Escape, so those
  // end the program the way the Escape key does.
  virtual int poll() = 0;
  // Whether Ctrl-C or SIGTERM has arrived; long waits use it to stop early.
  virtual bool stopRequested() = 0;
};

}  // namespace kelvoran
