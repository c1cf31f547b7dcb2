// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <string>

#include "shell/options.h"

namespace kelvoran {

struct Player;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
};

// The whole run for one command line. Every end of the program arrives here; the screen model
// then holds the final screen.
RunResult runProgram(Player& player, const Arguments& arguments);

void parseBlaster(Player& player);
// KELVORAN_BANK names the FM bank of the run.
void readBankVariable(Player& player);
void readConfigFile(Player& player);
void parseCommandLine(Player& player, const Arguments& words);
[[noreturn]] void printUsage(Player& player);
[[noreturn]] void shutdownOnEscape(Player& player);
[[noreturn]] void shutdownAtEnd(Player& player);
void reportFatalError(Player& player);

}  // namespace kelvoran
