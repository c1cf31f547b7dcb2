// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <optional>
#include <string>

#include "shell/options.h"
#include "shell/output_modes.h"

namespace kelvoran {

struct Player;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
  std::string failure;     // the same in a few words, for the summary of a list of songs
  bool nextSong = false;   // "n" ended the song: the list goes on
  bool quit = false;       // Escape or q ended it: so does a list
};

// The whole run for one command line. Every end of the program arrives here; the screen model
// then holds the final screen.
RunResult runProgram(Player& player, const Arguments& arguments);

// The run of one song of a list, its place in it given: the options apply to it as to a song
// alone, and the words are the song and, if given, the speech channel.
struct SongPlace {
  int number = 0;
  int count = 0;
};
RunResult runSong(Player& player, const Options& options, const Arguments& songWords, SongPlace place);

// The output mode a run with these options would have (BLASTER, the configuration file, -M),
// read without starting anything; none when the configuration cannot be read.
std::optional<OutputMode> runOutputMode(Player& player, const Options& options);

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
