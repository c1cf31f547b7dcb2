// Process signals. A signal handler can only talk to the program through process-wide flags,
// so these few flags are the one piece of process-wide state, and they live only here.
#pragma once

#include <termios.h>

#include <string>

namespace kelvoran {

// Ctrl-C, SIGTERM and SIGHUP request a stop; a window size change is noted; a crash restores
// the terminal before the process dies with its signal.
void installSignalHandlers();

bool stopSignalReceived();
// The signal that requested the stop (SIGINT, SIGTERM or SIGHUP), 0 before any.
int stopSignalNumber();

// True once after each change of the terminal window's size.
bool takeResizeSignal();

// What a crash handler restores, copied into fixed storage usable from a signal handler: the
// terminal modes of standard input (nullptr for none) and the bytes that reset the screen.
void setCrashModes(const termios* modes);
void setCrashScreenReset(const std::string& resetBytes);

}  // namespace kelvoran
