#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace kelvoran {
namespace {

// How long the rest of an arrow or function key's sequence may take to follow its Escape byte.
constexpr int sequenceTimeoutMs = 30;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
  if (::isatty(fd_) && ::tcgetattr(fd_, &savedModes_) == 0) {
    isTerminal_ = true;
    endOfInput_ = false;
    termios raw = savedModes_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
    setCrashModes(&savedModes_);
  }
}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::restore() {
  if (!isTerminal_) return;
  ::tcsetattr(fd_, TCSANOW, &savedModes_);
  setCrashModes(nullptr);
  isTerminal_ = false;
}

bool TerminalKeyboard::stopRequested() { return stopSignalReceived(); }

int TerminalKeyboard::stopSignal() { return stopSignalNumber(); }

void TerminalKeyboard::fill(int timeoutMs) {
  if (endOfInput_) return;
  pollfd waiting{fd_, POLLIN, 0};
  if (::poll(&waiting, 1, timeoutMs) <= 0) return;
  unsigned char bytes[64];
  const ssize_t got = ::read(fd_, bytes, sizeof bytes);
  if (got > 0) {
    pending_.insert(pending_.end(), bytes, bytes + got);
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    endOfInput_ = true;  // the terminal has gone: no more keys, and polling it would spin
  }
}

// An arrow or function key: ESC [ parameters final-byte, or ESC O letter.
void TerminalKeyboard::swallowSequence() {
  const unsigned char introducer = pending_.front();
  pending_.pop_front();
  for (int guard = 0; guard < 16; ++guard) {
    if (pending_.empty()) fill(sequenceTimeoutMs);
    if (pending_.empty()) return;
    const unsigned char c = pending_.front();
    pending_.pop_front();
    if (introducer == 'O' || (c >= 0x40 && c <= 0x7E)) return;
  }
}

// Where the arrow or function key whose Escape byte stands at `escapeAt` ends (past the end
// when its rest has not arrived yet).
std::size_t TerminalKeyboard::sequenceEnd(std::size_t escapeAt) const {
  std::size_t i = escapeAt + 1;
  const unsigned char introducer = pending_[i++];
  if (introducer == 'O') return i + 1;
  for (int guard = 0; guard < 16 && i < pending_.size(); ++guard) {
    const unsigned char c = pending_[i++];
    if (c >= 0x40 && c <= 0x7E) break;
  }
  return i;
}

bool TerminalKeyboard::endKeyWaiting() {
  if (stopRequested()) return true;
  fill(0);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] == Quit || pending_[i] == nextSongKey) return true;
    if (pending_[i] != Escape) continue;
    // A lone Escape byte may still be the start of a key's sequence, as poll() decides.
    if (i + 1 == pending_.size()) fill(sequenceTimeoutMs);
    if (i + 1 == pending_.size()) return true;
    if (pending_[i + 1] != '[' && pending_[i + 1] != 'O') return true;
    i = sequenceEnd(i) - 1;
  }
  return false;
}

bool TerminalKeyboard::takeWaitingSpace() {
  fill(0);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] == Space) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    // A Space inside an arrow or function key's sequence is part of that key.
    if (pending_[i] == Escape && i + 1 < pending_.size() &&
        (pending_[i + 1] == '[' || pending_[i + 1] == 'O')) {
      i = sequenceEnd(i) - 1;
    }
  }
  return false;
}

int TerminalKeyboard::poll() {
  if (stopRequested()) return Escape;
  if (pending_.empty()) fill(0);
  if (pending_.empty()) return None;
  const unsigned char c = pending_.front();
  pending_.pop_front();
  if (c != Escape) return c;
  if (pending_.empty()) fill(sequenceTimeoutMs);
  if (!pending_.empty() && (pending_.front() == '[' || pending_.front() == 'O')) {
    swallowSequence();
    return None;
  }
  return Escape;
}

}  // namespace kelvoran
