// The program's outer control flow: start-up, the loader, the main loop and every end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/options.h"
#include "shell/mode_choice.h"

namespace kelvoran {

// The failure of a run that ran out of memory, which a list may try again on its own.
inline constexpr std::string_view outOfMemoryFailure = "out of memory";

struct Run;
struct Services;

struct RunResult {
  int status = 0;
  std::string diagnostic;  // for standard error after a failure: what failed
  std::string failure;     // the same in a few words, for the summary of a list of songs
  bool nextSong = false;   // "n" ended the song: the list goes on
  bool quit = false;       // Escape or q ended it: so does a list
  int refusedFormat = 0;   // 1 or 2: refused as a format it plays only merged
};

// The whole run for one command line. Every end of the program arrives here; the screen model
// then holds the final screen.
RunResult runProgram(Run& run, const Arguments& arguments);

// The run of one song of a list, its place in it given: the options apply to it as to a song
// alone, and the words are the song and, if given, the speech channel.
struct SongPlace {
  int number = 0;
  int count = 0;
};
RunResult runSong(Run& run, const Options& options, const Arguments& songWords, SongPlace place);

// The output mode a run with these options would have (BLASTER, the configuration file, -M),
// read without starting anything; none when the configuration cannot be read.
std::optional<OutputMode> runOutputMode(const Services& services, const Options& options);

}  // namespace kelvoran
