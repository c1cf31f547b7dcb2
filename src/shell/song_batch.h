// Many songs in one run: a list played one after another, or rendered into a folder, several
// at once. Each song is a run of its own, as if it had been named alone; the list only decides
// the order, the names of the renders and what is said at the end.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "shell/options.h"
#include "shell/mode_choice.h"
#include "shell/program.h"
#include "shell/song_list.h"

namespace kelvoran {

// One song's run: its options (-o naming its own render), its words and its place. A render
// of a list has its target decided before the first song renders (or why it cannot be used),
// so that nothing planted at a name while the others render is followed.
struct SongJob {
  std::string song;
  Options options;
  Arguments words;
  SongPlace place;
  std::optional<OutputTarget> target;
  std::string targetRefused;
};

// How the run of a song ended.
struct SongOutcome {
  int status = 0;
  std::string failure;    // a few words, when it failed
  bool nextSong = false;  // "n"
  bool quit = false;      // Escape or q: the list ends
  int refusedFormat = 0;  // 1 or 2: refused as a format played only merged
};

// What the list needs of the platform: a song run with the machine's services, and the
// batch's progress (songs finished of all).
struct SongRunner {
  virtual ~SongRunner() = default;
  virtual SongOutcome run(const SongJob& job) = 0;
  virtual void progress(int finished, int total) = 0;
  // A line for standard error, said at once.
  virtual void notice(const std::string& line) = 0;
};

// Whether the command line is a list of songs rather than one song: several songs, a folder,
// --loop, --shuffle, or -o naming a folder by its final "/".
bool isSongList(const Options& options, const SongList& list);

// Whether -o names a folder: one that exists, or a name ending in "/".
bool namesFolder(const std::string& output);

// The end of a list: its exit status (0 when every song worked, 1 when one failed, 128 plus
// the signal's number when one stopped it) and the summary line for standard error, or the
// usage mistake that kept anything from running.
struct ListResult {
  int status = 0;
  std::string summary;
  std::string mistake;
  // The songs refused for their format (1 or 2), said once for all (formatAdvice).
  int refusedByFormat = 0;
  bool anyFormat2 = false;
};

// The line for the songs a list refused for their format: "31 songs are format 1: play them
// with --merge, or add --merge to ~/.config/kelvoran/defaults"; empty for none.
std::string formatAdvice(const ListResult& result, const std::string& defaultsPath);

// Plays or renders the list. `mode` names the renders' extension (.raw for the MPU-401 bytes,
// else .wav); `jobs` renders run at once; `shuffle` puts each round in a new order.
ListResult runSongList(const Options& options, const SongList& list, OutputMode mode, int jobs,
                       SongRunner& runner,
                       const std::function<void(std::vector<std::string>&)>& shuffle);

// The summary line: "kelvoran: 48 of 50 songs played; failed: a.mid (not a valid MIDI file)".
std::string summaryLine(int played, int total,
                        const std::vector<std::pair<std::string, std::string>>& failed);

}  // namespace kelvoran
