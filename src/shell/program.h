// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <string>

#include "shell/options.h"

namespace kelvoran {

struct Run;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
};

// The whole run for one command line. Every end of the program arrives here; the screen model
// then holds the final screen.
RunResult runProgram(Run& run, const Arguments& arguments);

void parseBlaster(Run& run);
// KELVORAN_BANK names the FM bank of the run.
void readBankVariable(Run& run);
void readConfigFile(Run& run);
void parseCommandLine(Run& run, const Arguments& words);
[[noreturn]] void printUsage(Run& run);
[[noreturn]] void shutdownOnEscape(Run& run);
[[noreturn]] void shutdownAtEnd(Run& run);
void reportFatalError(Run& run);

}  // namespace kelvoran
