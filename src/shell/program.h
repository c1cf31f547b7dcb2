// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <string>
#include <string_view>

namespace kelvoran {

struct Player;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
};

// The whole run for one command line (the arguments joined by single blanks). Every end of
// the program arrives here; the screen model then holds the final screen.
RunResult runProgram(Player& player, std::string_view commandLine);

void parseBlaster(Player& player);
// KELVORAN_BANK names the FM bank of the run.
void readBankVariable(Player& player);
void readConfigFile(Player& player);
void parseCommandLine(Player& player, std::string_view commandLine);
[[noreturn]] void printUsage(Player& player);
[[noreturn]] void shutdownOnEscape(Player& player);
[[noreturn]] void shutdownAtEnd(Player& player);
void reportFatalError(Player& player);

}  // namespace kelvoran
