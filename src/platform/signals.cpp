#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kelvoran {
namespace {

volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t resizeFlag = 0;

// Crash restore data, written before any crash can need it.
termios crashModes;
volatile sig_atomic_t haveCrashModes = 0;
char crashReset[256];
volatile sig_atomic_t crashResetLength = 0;

// The first stop signal is the one the exit status reports.
void onStop(int sig) {
  if (stopFlag == 0) stopFlag = sig;
}
void onResize(int) { resizeFlag = 1; }

void onCrash(int sig) {
  if (crashResetLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, crashReset, static_cast<size_t>(crashResetLength));
    (void)ignored;
  }
  if (haveCrashModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &crashModes);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void handle(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a stop request interrupts a sleep at once
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) handle(sig, onStop);
  handle(SIGWINCH, onResize);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, onCrash);
  // A reader that closes its pipe is seen as EPIPE by the write, which ends the run after it
  // has removed its files; SIGPIPE would end it there and then.
  ::signal(SIGPIPE, SIG_IGN);
}

bool stopSignalReceived() { return stopFlag != 0; }

int stopSignalNumber() { return stopFlag; }

bool takeResizeSignal() {
  if (resizeFlag == 0) return false;
  resizeFlag = 0;
  return true;
}

void setCrashModes(const termios* modes) {
  haveCrashModes = 0;
  if (modes == nullptr) return;
  crashModes = *modes;
  haveCrashModes = 1;
}

void setCrashScreenReset(const std::string& resetBytes) {
  crashResetLength = 0;
  if (resetBytes.size() >= sizeof crashReset) return;
  std::memcpy(crashReset, resetBytes.data(), resetBytes.size());
  crashResetLength = static_cast<sig_atomic_t>(resetBytes.size());
}

}  // namespace kelvoran
