// The keyboard of the real process: standard input when it is a terminal. Any other standard
// input (a pipe, a file, /dev/null) is never read, so a render in a pipeline, a loop or xargs
// leaves its input to the others; signals still stop the run.
#pragma once

#include <termios.h>

#include <cstddef>
#include <deque>

#include "platform/keyboard.h"

namespace kelvoran {

class TerminalKeyboard : public Keyboard {
 public:
  // On a terminal, switches input to raw mode without echo (Ctrl-C still raises SIGINT);
  // on anything else, gives no key ever.
  explicit TerminalKeyboard(int fd = 0);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  int poll() override;
  bool stopRequested() override;
  int stopSignal() override;
  bool endKeyWaiting() override;
  bool takeWaitingSpace() override;
  bool canGiveKeys() const override { return isTerminal_; }

  // Gives the terminal its modes back; safe to call more than once.
  void restore();

 private:
  void fill(int timeoutMs);
  void swallowSequence();
  std::size_t sequenceEnd(std::size_t escapeAt) const;

  int fd_;
  bool isTerminal_ = false;
  bool endOfInput_ = true;  // until the input is known to be a terminal
  termios savedModes_{};
  std::deque<unsigned char> pending_;
};

}  // namespace kelvoran
