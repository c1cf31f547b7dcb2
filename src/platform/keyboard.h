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
  // The signal number of that request (SIGINT, SIGTERM, SIGHUP), 0 while there is none.
  virtual int stopSignal() { return 0; }
  // Whether an Escape key is among the characters waiting, without taking any of them: a
  // wait ends early for it, and the next polls still give every key in order.
  virtual bool escapeWaiting() = 0;
};

// Whether a wait should end before its time: Escape pressed, or a stop requested.
inline bool waitInterrupted(Keyboard& keyboard) {
  return keyboard.stopRequested() || keyboard.escapeWaiting();
}

}  // namespace kelvoran
