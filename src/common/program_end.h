// Every end of the program is an exception caught by runProgram, never exit() deep inside, so
// a test can drive each end and the terminal is always restored by main. The platform layer
// throws them too, so they live below it.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvoran {

// Process exit statuses.
namespace ExitStatus {
static constexpr int Ok = 0;       // end of file, Escape, --version
static constexpr int Failed = 1;   // the fatal-error path, a refused MIDI file or FM bank
static constexpr int Usage = 2;    // the usage text
static constexpr int Signalled = 128;  // plus the signal's number: Ctrl-C, SIGTERM, SIGHUP
}  // namespace ExitStatus

// An orderly end: whatever the screen shows stays, the program ends with this status.
struct ProgramEnd {
  int status = ExitStatus::Ok;
};

[[noreturn]] inline void endProgram(int status) { throw ProgramEnd{status}; }

// A run-time failure. The screen gets the one fatal-error message; what() names what failed
// for the line on standard error.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fatal(const std::string& what) { throw FatalError(what); }

}  // namespace kelvoran
