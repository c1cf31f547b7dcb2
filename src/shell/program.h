// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <string>

#include "shell/options.h"

namespace kelvoran {

class Notices;
struct Config;
struct Console;
struct Environment;
struct Run;
struct Services;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
};

// The whole run for one command line. Every end of the program arrives here; the screen model
// then holds the final screen.
RunResult runProgram(Run& run, const Arguments& arguments);

// KELVORAN_BANK names the FM bank of the run.
void readBankVariable(Config& config, const Environment& environment);
void readConfigFile(Config& config, const Services& services);
void parseCommandLine(Config& config, Console& console, Notices& notices, const Arguments& words);
[[noreturn]] void printUsage(Console& console);
[[noreturn]] void shutdownOnEscape(Run& run);
[[noreturn]] void shutdownAtEnd(Run& run);
void reportFatalError(Console& console);

}  // namespace kelvoran
