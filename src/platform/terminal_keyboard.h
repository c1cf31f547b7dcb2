// The keyboard of the real process: standard input, whether a terminal or a pipe.
#pragma once

#include <termios.h>

#include <cstddef>
#include <deque>

#include "platform/keyboard.h"

namespace kelvoran {

class TerminalKeyboard : public Keyboard {
 public:
  // On a terminal, switches input to raw mode without echo (Ctrl-C still raises SIGINT).
  explicit TerminalKeyboard(int fd = 0);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  int poll() override;
  bool stopRequested() override;
  int stopSignal() override;
  bool endKeyWaiting() override;
  bool takeWaitingSpace() override;

  // Gives the terminal its modes back; safe to call more than once.
  void restore();

 private:
  void fill(int timeoutMs);
  void swallowSequence();
  std::size_t sequenceEnd(std::size_t escapeAt) const;

  int fd_;
  bool isTerminal_ = false;
  bool endOfInput_ = false;
  termios savedModes_{};
  std::deque<unsigned char> pending_;
};

}  // namespace kelvoran
