#include "shell/song_batch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "common/program_end.h"
#include "platform/address_space.h"
#include "platform/standard_input.h"

namespace kelvoran {
namespace {

// The name a stop signal is known by.
std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signal);
  }
}

// What the songs came to, as the summary tells it.
struct Tally {
  int played = 0;
  int total = 0;
  std::vector<std::pair<std::string, std::string>> failed;  // song, why
  int stopStatus = 0;  // 128 + the signal that stopped the list; 0 while none did
  bool quit = false;   // Escape or q ended the list
  int refusedByFormat = 0;
  bool anyFormat2 = false;

  void count(const std::string& song, const SongOutcome& outcome) {
    ++total;
    if (outcome.refusedFormat != 0) {
      ++refusedByFormat;
      anyFormat2 = anyFormat2 || outcome.refusedFormat != 1;
    } else if (outcome.status == ExitStatus::Ok) {
      ++played;
      quit = quit || outcome.quit;
    } else if (outcome.status > ExitStatus::Signalled) {
      stopStatus = outcome.status;
    } else {
      failed.emplace_back(songDisplayName(song), outcome.failure.empty() ? "failed" : outcome.failure);
    }
  }
  bool stopped() const { return quit || stopStatus != 0; }
  // `listed`: the songs of the list, which a stop leaves some of unplayed.
  ListResult result(int listed) const {
    int status = failed.empty() ? ExitStatus::Ok : ExitStatus::Failed;
    if (stopStatus != 0) status = stopStatus;
    // A song refused for its format is not played, but the advice speaks for it.
    if (refusedByFormat > 0) status = std::max(status, static_cast<int>(ExitStatus::Failed));
    std::string summary = summaryLine(played, std::max(total, listed), failed);
    if (stopStatus != 0) {
      summary += "; stopped by " + signalName(stopStatus - ExitStatus::Signalled);
    } else if (quit) {
      summary += "; stopped";
    }
    return {status, summary, "", refusedByFormat, anyFormat2};
  }
};

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

Arguments songWords(const std::string& song, const SongList& list) {
  Arguments words = {song};
  if (list.channelWord) words.push_back(*list.channelWord);
  return words;
}

ListResult playList(const Options& options, const SongList& list, SongRunner& runner,
                    const std::function<void(std::vector<std::string>&)>& shuffle) {
  Tally tally;
  const int count = static_cast<int>(list.songs.size());
  for (;;) {
    std::vector<std::string> order = list.songs;
    if (options.shuffle) shuffle(order);
    const int playedBefore = tally.played;
    for (int i = 0; i < count && !tally.stopped(); ++i) {
      const SongJob job{order[static_cast<std::size_t>(i)], options,
                        songWords(order[static_cast<std::size_t>(i)], list),
                        SongPlace{i + 1, count}, {}, {}};
      tally.count(job.song, runner.run(job));
    }
    // A round in which no song played would only fail again.
    if (!options.loop || tally.stopped() || tally.played == playedBefore) break;
  }
  return tally.result(options.loop ? 0 : count);
}

// The renders of the list, each named after its song in the output folder; a mistake when
// they cannot all be made there.
std::vector<SongJob> renderJobs(const Options& options, const SongList& list, OutputMode mode,
                                std::string& mistake) {
  const std::string& folder = *options.output;
  std::error_code error;
  if (list.songs.size() > 1 && !namesFolder(folder)) {
    mistake = "several songs render into a folder (-o DIR/), not into " + folder;
    return {};
  }
  // The folder is made when its parent exists; a mistyped parent is not made.
  if (!std::filesystem::is_directory(folder, error) &&
      !std::filesystem::create_directory(std::filesystem::path(folder).lexically_normal(), error)) {
    mistake = "-o " + folder + ": no such folder";
    return {};
  }
  if (options.loop) {
    mistake = "--loop plays a list again and again; it does not render";
    return {};
  }
  const std::string extension = mode == OutputMode::Mpu401 ? ".raw" : ".wav";
  std::vector<SongJob> jobs;
  std::map<std::string, std::string> byName;
  const int count = static_cast<int>(list.songs.size());
  for (int i = 0; i < count; ++i) {
    const std::string& song = list.songs[static_cast<std::size_t>(i)];
    const std::string name = renderName(song, extension);
    if (const auto [at, fresh] = byName.emplace(name, song); !fresh) {
      mistake = at->second;
      mistake.append(" and ").append(song).append(" would both render into ").append(name);
      return {};
    }
    SongJob job{song, options, songWords(song, list), SongPlace{i + 1, count}, {}, {}};
    job.options.output = (std::filesystem::path(folder) / name).string();
    try {
      job.target = decideTarget(*job.options.output);
    } catch (const FatalError& refusal) {
      job.targetRefused = refusal.what();
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// A song's run, whose set-up may run out of memory (or threads) before it can say so itself.
SongOutcome runCaught(SongRunner& runner, const SongJob& job) {
  try {
    return runner.run(job);
  } catch (const std::bad_alloc&) {
    return {ExitStatus::Failed, std::string(outOfMemoryFailure), false, false};
  } catch (const std::exception& failure) {  // a thread or a lock the platform could not make
    return {ExitStatus::Failed, failure.what(), false, false};
  }
}

// The address space one more render at once takes: its thread's stack, the arena the
// allocator gives a new thread (64 MiB), and the render's own buffers and chip.
constexpr std::size_t workerAddressSpace = std::size_t{128} << 20;

// How many of `wanted` workers fit in the address space left (at least one: the caller's own
// thread); all of them when the process has no limit.
std::size_t workersThatFit(std::size_t wanted) {
  const std::optional<std::size_t> left = addressSpaceLeft();
  if (!left) return wanted;
  return std::clamp<std::size_t>(*left / workerAddressSpace, 1, wanted);
}

// Renders the jobs, `jobs` at once; a stop signal lets the running ones finish with what
// they have and starts no more.
ListResult renderList(const std::vector<SongJob>& work, int jobs, SongRunner& runner) {
  Tally tally;
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  int finished = 0;
  std::vector<SongOutcome> outcomes(work.size());
  std::vector<char> ran(work.size(), 0);
  const auto worker = [&] {
    for (std::size_t i = next++; i < work.size() && !stop; i = next++) {
      outcomes[i] = runCaught(runner, work[i]);
      ran[i] = 1;
      const std::lock_guard<std::mutex> guard(lock);
      if (outcomes[i].status > ExitStatus::Signalled || outcomes[i].quit) stop = true;
      runner.progress(++finished, static_cast<int>(work.size()));
    }
  };
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), work.size());
  const std::size_t threads = workersThatFit(wanted);
  if (threads < wanted) {
    runner.notice("only " + std::to_string(threads) + " of " + std::to_string(wanted) +
                  " renders at once fit in the memory allowed; the rest of the list waits for them");
  }
  std::vector<std::thread> running;
  // A machine short of threads renders with the workers it can start; this one is always
  // there.
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      running.reserve(threads - 1);
      running.emplace_back(worker);
    } catch (const std::exception&) {  // std::system_error, std::bad_alloc
      runner.notice("only " + std::to_string(t) + " of " + std::to_string(threads) +
                    " renders at once could start; the rest of the list waits for them");
      break;
    }
  }
  worker();
  for (std::thread& thread : running) thread.join();
  // A song that ran out of memory beside the others gets the memory to itself.
  for (std::size_t i = 0; i < work.size() && !stop; ++i) {
    if (ran[i] != 0 && outcomes[i].failure == outOfMemoryFailure) outcomes[i] = runCaught(runner, work[i]);
  }
  // The summary follows the list's order, whichever render finished first.
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (ran[i] != 0) tally.count(work[i].song, outcomes[i]);
  }
  return tally.result(static_cast<int>(work.size()));
}

}  // namespace

bool namesFolder(const std::string& output) {
  std::error_code error;
  return (!output.empty() && output.back() == '/') || std::filesystem::is_directory(output, error);
}

bool isSongList(const Options& options, const SongList& list) {
  // One song with -o naming a folder without the final "/" is a mistake its run reports.
  return list.songs.size() > 1 || !list.folders.empty() || options.loop || options.shuffle ||
         (options.output && !options.output->empty() && options.output->back() == '/');
}

ListResult runSongList(const Options& options, const SongList& list, OutputMode mode, int jobs,
                       SongRunner& runner,
                       const std::function<void(std::vector<std::string>&)>& shuffle) {
  ListResult result;
  if (std::count(list.songs.begin(), list.songs.end(), standardInputWord) > 1) {
    result.mistake = "- (the song on standard input) can be named only once";
    result.status = ExitStatus::Usage;
    return result;
  }
  if (list.songs.empty()) {
    result.status = ExitStatus::Failed;
    const std::string its = list.folders.size() == 1 ? "its" : "their";
    result.mistake = "no MIDI files in " + joined(list.folders) +
                     (options.recursive ? " or " + its + " subfolders" : " (" + its + " subfolders too with -r)");
    return result;
  }
  if (!options.output) return playList(options, list, runner, shuffle);
  const std::vector<SongJob> work = renderJobs(options, list, mode, result.mistake);
  if (!result.mistake.empty()) {
    result.status = ExitStatus::Usage;
    return result;
  }
  return renderList(work, jobs, runner);
}

std::string summaryLine(int played, int total,
                        const std::vector<std::pair<std::string, std::string>>& failed) {
  std::string line =
      "kelvoran: " + std::to_string(played) + " of " + std::to_string(total) + " songs played";
  for (std::size_t i = 0; i < failed.size(); ++i) {
    line += (i == 0 ? "; failed: " : ", ") + failed[i].first + " (" + failed[i].second + ")";
  }
  return line;
}

std::string formatAdvice(const ListResult& result, const std::string& defaultsPath) {
  const int count = result.refusedByFormat;
  if (count == 0) return "";
  const bool one = count == 1;
  return "kelvoran: " + std::to_string(count) + (one ? " song is format " : " songs are format ") +
         (result.anyFormat2 ? "1 or 2" : "1") + (one ? ": play it" : ": play them") +
         " with --merge, or add --merge to " + defaultsPath + " to play such files always";
}

}  // namespace kelvoran
