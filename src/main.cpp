// kelvoran: plays and renders MIDI and karaoke files in an 80 x 25 text screen.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <clocale>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio_output.h"
#include "platform/environment.h"
#include "platform/live_midi_input.h"
#include "platform/mpu_port.h"
#include "platform/opl_capture.h"
#include "platform/progress.h"
#include "platform/output_file.h"
#include "platform/screen_view.h"
#include "platform/sdl_audio.h"
#include "platform/signals.h"
#include "platform/standard_input.h"
#include "platform/software_opl3.h"
#include "platform/standard_streams.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"
#include "platform/tone_generator.h"
#include "platform/vgm_capture.h"
#include "platform/wave_audio_file.h"
#include "display/messages.h"
#include "shell/defaults_file.h"
#include "shell/options.h"
#include "shell/run.h"
#include "shell/program.h"
#include "shell/song_batch.h"
#include "shell/song_list.h"
#include "common/program_end.h"

namespace {

// The machine's live MIDI inputs, for --listen.
struct MachineLiveMidiInputs : kelvoran::LiveMidiInputs {
  std::unique_ptr<kelvoran::LiveMidiInput> open(const kelvoran::ListenSource& source) override {
    return kelvoran::openLiveMidiInput(source);
  }
};

// The value of an environment variable that names a file, if it is set and not empty.
std::optional<std::string> fileVariable(const kelvoran::Environment& environment,
                                        const char* name) {
  auto value = environment.get(name);
  if (value && value->empty()) value.reset();
  return value;
}

// The files this run may write: the one named with -o and those of the capture variables.
// Each is written into its own private folder and put in place only when the run has made it.
struct RunOutputs {
  std::optional<kelvoran::OutputFile> named;  // -o
  std::optional<kelvoran::OutputFile> audio;  // KELVORAN_AUDIO_FILE
  std::optional<kelvoran::OutputFile> midi;   // KELVORAN_MIDI_FILE
  std::optional<kelvoran::OutputFile> vgm;    // KELVORAN_OPL_VGM
};

// Examines every target before anything is rendered; what is wrong when one cannot be written.
// A song of a list comes with its target decided already.
std::string prepareOutputs(RunOutputs& outputs, const kelvoran::Options& options,
                           const kelvoran::Environment& environment, const kelvoran::SongJob* song) {
  using kelvoran::OutputFile;
  if (song != nullptr && !song->targetRefused.empty()) return song->targetRefused;
  try {
    if (song != nullptr && song->target) {
      outputs.named.emplace(*song->target);
    } else if (options.error.empty() && options.output) {
      outputs.named.emplace(*options.output);
    }
    if (!outputs.named) {
      if (const auto path = fileVariable(environment, "KELVORAN_AUDIO_FILE")) outputs.audio.emplace(*path);
      if (const auto path = fileVariable(environment, "KELVORAN_MIDI_FILE")) outputs.midi.emplace(*path);
    }
    if (const auto path = fileVariable(environment, "KELVORAN_OPL_VGM")) {
      const int chips = kelvoran::fmChipCount(options).value_or(1);
      if (chips > 2) {
        return "KELVORAN_OPL_VGM: a VGM file holds two OPL3 chips at most, not the " +
               std::to_string(chips) + " of --chips";
      }
      outputs.vgm.emplace(*path);
    }
  } catch (const kelvoran::FatalError& failure) {
    return failure.what();
  }
  return "";
}

// Puts each output that was written in place; what failed, for standard error. A run that
// failed keeps no render, but one that failed while playing keeps its captures, which show
// what reached the devices before the failure: as partial ones, never over a finished file.
std::vector<std::string> commitOutputs(RunOutputs& outputs, bool rendered, bool signalled, bool played) {
  using Completion = kelvoran::OutputFile::Completion;
  std::vector<std::string> failures;
  for (auto* output : {&outputs.named, &outputs.audio, &outputs.midi, &outputs.vgm}) {
    if (!rendered && (output == &outputs.named || !played)) continue;
    const Completion completion = rendered && !signalled ? Completion::Whole : Completion::Partial;
    std::error_code error;
    if (!*output || (*output)->committed() || !std::filesystem::exists((*output)->renderFile(), error)) continue;
    failures.push_back((*output)->commit(completion));
  }
  return failures;
}

// The directory of the running program, empty when it cannot be told.
std::filesystem::path programDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
}

// share/kelvoran beside the bin/ directory the program runs from, whatever the install prefix.
std::filesystem::path installedDataDirectory() {
  const auto directory = programDirectory();
  if (directory.empty()) return {};
  return directory.parent_path() / "share" / "kelvoran";
}

// A render to standard output leaves the screen's text to standard error; a terminal of a type
// the terminal database does not hold is drawn on as a plain ANSI one, or else gets the text.
std::unique_ptr<kelvoran::ScreenView> makeView(const kelvoran::Environment& environment, bool renderToStdout) {
  using namespace kelvoran;
  if (renderToStdout) return makeTextView(stderr);
  if (::isatty(STDOUT_FILENO) == 0) return makeTextView();
  const std::string wanted = environment.get("TERM").value_or("");
  const std::string type = usableTerminalType(environment);
  if (type != wanted) {
    std::fprintf(stderr, "kelvoran: cannot use terminal type '%s'; %s\n", wanted.c_str(),
                 type.empty() ? "the screen is shown when the program ends" : ("drawing as '" + type + "'").c_str());
  }
  return type.empty() ? makeTextView() : makeTerminalView(type);
}

// How a song's run shows itself: alone, or one song of a list played or rendered in turn, as
// always (the renders of a list without a screen or progress of their own, which the list's
// summary and progress speak for); or one of several renders at once, which read no keys.
enum class RunStyle : std::uint8_t { Alone, InList, AtOnce };

struct SongRun {
  int status = 0;
  kelvoran::RunResult result;
};

// What one run plays: the whole command line, or one song of a list; either may name "-",
// the process's standard input, read once for all of them.
struct Play {
  const kelvoran::Arguments* commandLine = nullptr;
  const kelvoran::SongJob* song = nullptr;
  kelvoran::StandardInput* standardInput = nullptr;
};

// Standard error as the runs of one command line share it: what a run says there is said under
// `lock`, so that renders at once do not mix their lines, and a notice that holds for every
// song alike is said once.
struct SharedStderr {
  std::mutex lock;
  std::set<std::string> saidOnce;
};

// One run of the program, with this machine's services built around it and given back
// afterwards.
SongRun runWithPlatform(const kelvoran::Options& options, RunStyle style,
                        const Play& play, SharedStderr& shared) {
  using namespace kelvoran;
  std::mutex& stderrLock = shared.lock;
  const auto say = [&](const std::string& line) {
    const std::lock_guard<std::mutex> guard(stderrLock);
    std::fprintf(stderr, "kelvoran: %s\n", line.c_str());
  };
  ProcessEnvironment environment;
  // A render into a named file decides where the FM and speaker sound and the MPU-401 bytes
  // go before anything is built; the program reads the same options again for the rest.
  RunOutputs outputs;
  if (const std::string problem = prepareOutputs(outputs, options, environment, play.song); !problem.empty()) {
    say(problem);
    SongRun failed{ExitStatus::Failed, {}};
    failed.result.failure = problem;
    return failed;
  }
  OutputFile* const named = outputs.named ? &*outputs.named : nullptr;
  const bool renderToStdout = named != nullptr && named->kind() == OutputFile::Kind::StandardOutput;

  TerminalKeyboard keyboard(style == RunStyle::AtOnce ? -1 : STDIN_FILENO);
  SystemClock clock;
  const bool quiet = style != RunStyle::Alone && options.output;
  const std::unique_ptr<ScreenView> view = quiet ? makeQuietView() : makeView(environment, renderToStdout);

  // The FM chip is heard through the sound device, or written into a WAV file instead. A core
  // the command line names wrongly is refused by the run itself.
  SoftwareOpl3 chip(oplCoreNamed(options.oplCore.value_or("nuked")).value_or(OplCore::Nuked),
                    fmChipCount(options).value_or(1));
  std::unique_ptr<AudioOutput> audio;
  if (named) {
    audio = std::make_unique<WaveAudioFile>(named->renderFile(), named->shownPlace(OutputFile::Completion::Whole),
                                            named->streamDescriptor());
  } else if (outputs.audio) {
    audio = std::make_unique<WaveAudioFile>(outputs.audio->renderFile(), outputs.audio->target().string());
  } else {
    audio = std::make_unique<SdlAudioOutput>();
  }
  // The PC speaker: the machine's own when asked for and present, else the speaker device
  // synthesises its tones.
  std::unique_ptr<ToneGenerator> hardwareSpeaker;
  if (environment.get("KELVORAN_SPEAKER") == std::optional<std::string>("hardware")) {
    hardwareSpeaker = openHardwareSpeaker(clock);
    if (!hardwareSpeaker) say("no writable PC speaker device; the tones are synthesised");
  }
  std::unique_ptr<OplCapture> capture = std::make_unique<NoOplCapture>();
  if (outputs.vgm) capture = std::make_unique<VgmCapture>(outputs.vgm->renderFile(), outputs.vgm->target().string());
  OutputFile* const midiFile = named ? named : outputs.midi ? &*outputs.midi : nullptr;
  std::unique_ptr<MpuPort> mpu = midiFile ? makeMpuCapture(midiFile->renderFile(), midiFile->shownPlace(OutputFile::Completion::Whole))
                                          : makeMpuPort(environment);
  // Renders run from scripts say on standard error how far they have come.
  StderrProgressReport stderrProgress(stderr, ::isatty(STDERR_FILENO) != 0);

  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = view.get();
  services.environment = &environment;
  services.opl = &chip;
  services.audio = audio.get();
  services.oplCapture = capture.get();
  services.tones = hardwareSpeaker.get();
  services.mpu = mpu.get();
  services.standardInput = play.standardInput;
  MachineLiveMidiInputs liveInputs;
  services.liveInputs = &liveInputs;
  if ((!::isatty(STDOUT_FILENO) || renderToStdout) && style == RunStyle::Alone) {
    services.progress = &stderrProgress;
  }
  services.installedDataDir = installedDataDirectory();
  services.programDir = programDirectory();
  services.output = named;

  auto run = std::make_unique<Run>(services);
  SongRun song{0, play.song != nullptr
                      ? runSong(*run, play.song->options, play.song->words, play.song->place)
                      : runProgram(*run, *play.commandLine)};
  view->finish(run->console);
  keyboard.restore();
  stderrProgress.endLine();
  {
    const std::lock_guard<std::mutex> guard(stderrLock);
    for (const std::string& line : run->notices.lines()) std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string& line : run->notices.onceLines()) {
      if (shared.saidOnce.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  if (!song.result.diagnostic.empty()) say(song.result.diagnostic);
  int status = song.result.status;
  std::vector<std::string> failures = {audio->close(), capture->close()};
  mpu.reset();  // a capture file is complete once its port is gone
  // A render that ended well, or was interrupted with what it had, is put in place (a partial
  // one never over a finished file); any other end leaves only what was there before.
  const bool signalled = status > ExitStatus::Signalled;
  const bool rendered = status == ExitStatus::Ok || signalled;
  for (std::string& failure : commitOutputs(outputs, rendered, signalled, run->playbackStarted)) failures.push_back(std::move(failure));
  for (const std::string& failure : failures) {
    if (failure.empty()) continue;
    say(failure);
    if (status == ExitStatus::Ok) {
      status = ExitStatus::Failed;
      song.result.failure = failure;
    }
  }
  // A render into a named file ends with one closing line in every mode, after the file is in
  // place, in the name's own bytes (never through the screen's glyphs), where the screen's
  // text goes. A list's summary speaks for its renders.
  const bool done = status == ExitStatus::Ok || status > ExitStatus::Signalled;
  if (named != nullptr && named->committed() && done && style == RunStyle::Alone) {
    std::fprintf(renderToStdout ? stderr : stdout, "%s\n", renderClosingLine(named->committedPlace()).c_str());
  }
  song.status = status;
  return song;
}

// The songs of a list, each run with the platform; renders at once say how many are done on
// one line of a terminal.
class ListRunner : public kelvoran::SongRunner {
 public:
  ListRunner(RunStyle style, kelvoran::StandardInput& standardInput)
      : style_(style), standardInput_(standardInput) {}

  kelvoran::SongOutcome run(const kelvoran::SongJob& job) override {
    const SongRun song = runWithPlatform(job.options, style_, Play{nullptr, &job, &standardInput_}, shared_);
    return {song.status, song.result.failure, song.result.nextSong, song.result.quit,
            song.result.refusedFormat};
  }

  void notice(const std::string& line) override {
    const std::lock_guard<std::mutex> guard(shared_.lock);
    std::fprintf(stderr, "kelvoran: %s\n", line.c_str());
  }

  void progress(int finished, int total) override {
    if (::isatty(STDERR_FILENO) == 0) return;  // the summary is the one line a log gets
    const std::lock_guard<std::mutex> guard(shared_.lock);
    std::fprintf(stderr, "\rkelvoran: %d of %d songs rendered", finished, total);
    if (finished == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  RunStyle style_;
  kelvoran::StandardInput& standardInput_;
  SharedStderr shared_;
};

// The output mode the list's songs will have, for the names of their renders.
kelvoran::OutputMode listOutputMode(const kelvoran::Options& options) {
  using namespace kelvoran;
  TerminalKeyboard keyboard(-1);
  SystemClock clock;
  ProcessEnvironment environment;
  const std::unique_ptr<ScreenView> view = makeQuietView();
  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = view.get();
  services.environment = &environment;
  services.installedDataDir = installedDataDirectory();
  services.programDir = programDirectory();
  // The probe reads only the configuration: no run, and so no chip, is made.
  // Without a configuration each song fails and says why; the names do not matter then.
  return runOutputMode(services, options).value_or(OutputMode::WaveFile);
}

// -j N: a whole number from 1; the number of cores (at most 16) when not given.
std::optional<int> jobCount(const kelvoran::Options& options) {
  // More renders at once than this gain nothing on any machine but memory.
  constexpr unsigned mostByDefault = 16;
  if (!options.jobs) {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, mostByDefault));
  }
  const std::string& text = *options.jobs;
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const int jobs = std::stoi(text);
  return jobs >= 1 ? std::optional<int>(jobs) : std::nullopt;
}

int runList(const kelvoran::Options& options, const kelvoran::SongList& list,
            kelvoran::StandardInput& standardInput) {
  using namespace kelvoran;
  const std::optional<int> jobs = jobCount(options);
  if (!jobs) {
    std::fprintf(stderr, "kelvoran: -j takes a number of renders from 1, not %s\n", options.jobs->c_str());
    return ExitStatus::Usage;
  }
  const OutputMode mode = options.output ? listOutputMode(options) : OutputMode::None;
  ListRunner runner(options.output && *jobs > 1 ? RunStyle::AtOnce : RunStyle::InList, standardInput);
  std::mt19937 random(std::random_device{}());
  const ListResult result = runSongList(options, list, mode, *jobs, runner, [&](std::vector<std::string>& songs) {
    std::shuffle(songs.begin(), songs.end(), random);
  });
  if (!result.mistake.empty()) {
    std::fprintf(stderr, "kelvoran: %s\n", result.mistake.c_str());
    return result.status;
  }
  const std::string advice = formatAdvice(result, shownDefaultsPath(ProcessEnvironment()));
  if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
  std::fprintf(stderr, "%s\n", result.summary.c_str());
  return result.status;
}

// The run of the whole command line: one song as always, or a list of them.
int runCommandLine(const kelvoran::Arguments& arguments) {
  using namespace kelvoran;
  const Options options = parseOptions(arguments);
  const std::unique_ptr<StandardInput> standardInput = makeProcessStandardInput(STDIN_FILENO);
  if (options.error.empty() && !options.help && !options.version && !options.words.empty()) {
    const SongList list = listSongs(options.words, ".", options.recursive);
    if (isSongList(options, list)) return runList(options, list, *standardInput);
  }
  SharedStderr shared;
  return runWithPlatform(options, RunStyle::Alone, Play{&arguments, nullptr, standardInput.get()}, shared)
      .status;
}

// The command line after the user's defaults; what was wrong in them is said at the end, once
// the screen is given back.
int run(const kelvoran::Arguments& commandLine) {
  using namespace kelvoran;
  std::vector<std::string> problems;
  const int status = runCommandLine(withDefaults(commandLine, ProcessEnvironment(), problems));
  for (const std::string& problem : problems) std::fprintf(stderr, "kelvoran: %s\n", problem.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvoran;
  if (!openClosedStandardStreams()) return ExitStatus::Failed;
  std::setlocale(LC_ALL, "");
  installSignalHandlers();
  // Memory can run out outside the run too (its set-up, the end): said, never an abort.
  try {
    return run(Arguments(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs("kelvoran: out of memory\n", stderr);
  }
  return ExitStatus::Failed;
}
