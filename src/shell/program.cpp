#include "shell/program.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "common/program_end.h"
#include "common/rounding.h"
#include "devices/fm_bank.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "devices/render_target.h"
#include "display/messages.h"
#include "display/screen.h"
#include "play/event_step.h"
#include "midi/midi_file.h"
#include "midi/song_length.h"
#include "midi/instruments.h"
#include "pcm/wave_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/standard_input.h"
#include "platform/file_owner.h"
#include "platform/opl_port.h"
#include "speech/speech_assembly.h"
#include "shell/config_reading.h"
#include "shell/data_files.h"
#include "shell/defaults_file.h"
#include "shell/keys.h"
#include "shell/listen.h"
#include "shell/options.h"
#include "shell/mode_choice.h"
#include "shell/run.h"
#include "shell/shell_quote.h"
#include "shell/song_list.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

constexpr const char* versionText = "KELVORAN 3.00";

constexpr const char* usageLines[] = {
    "",
    "KELVORAN 3.0 MIDI Player - plays and renders MIDI and karaoke files",
    "",
    "USAGE: KELVORAN [FILE] (TTS channel)",
    "",
    "    FILE (required)       : A MIDI format 0 file (*.MID or *.KAR)",
    "    TTS Channel (optional): The MIDI channel 1-16 which is",
    "                            used for the TTS.",
    "",
    "Example:     KELVORAN DEMO.MID 4",
    "",
};

void showUsage(Console& console) {
  for (const char* line : usageLines) showTextLine(console, line);
}

// A command line that cannot be run: what is wrong, then the usage text, on standard error.
[[noreturn]] void usageError(Notices& notices, const std::string& why) {
  notices.fail(why);
  notices.say(why);
  for (const char* line : usageLines) notices.add(line);
  endProgram(ExitStatus::Usage);
}

// An unknown option that is rather a file: one that exists, or a MIDI name beginning with -.
std::string dashFileHint(const Options& options, const std::filesystem::path& workDir) {
  const std::string& word = options.unknownWord;
  std::error_code error;
  if (word.empty() || (!hasMidiExtension(word) && !std::filesystem::exists(workDir / word, error))) return "";
  return " (to play a file whose name begins with -, write: kelvoran -- " + shellQuoted(word) + ")";
}

// -s N: a MIDI channel 1-16 written as a whole number.
bool isChannelNumber(const std::string& text) {
  const std::optional<int> channel = decimalNumber(text, 2);
  return channel && *channel >= 1 && *channel <= 16;
}

// The options that need nothing else: --version, --help and the command line's own mistakes.
void handleOptions(Config& config, Console& console, Notices& notices, const Options& options,
                   const Services& services) {
  if (!options.error.empty()) usageError(notices, options.error + dashFileHint(options, services.workDir));
  if (options.version) {
    showTextLine(console, versionText);
    endProgram(ExitStatus::Ok);
  }
  if (options.help) {
    showUsage(console);
    for (const std::string& line : optionHelpLines(shownDefaultsPath(*services.environment))) {
      showTextLine(console, line);
    }
    endProgram(ExitStatus::Ok);  // asked for: no mistake
  }
  if (options.mode && !modeNumber(*options.mode)) {
    usageError(notices, "unknown output mode " + *options.mode);
  }
  if (options.oplCore && !oplCoreNamed(*options.oplCore)) {
    usageError(notices, "unknown OPL core " + *options.oplCore + " (nuked or dosbox)");
  }
  const std::optional<int> chips = fmChipCount(options);
  if (!chips) usageError(notices, "--chips takes a number of OPL3 chips 1-8, not " + *options.chips);
  config.fmChips = *chips;
  if (options.speechChannel && !isChannelNumber(*options.speechChannel)) {
    usageError(notices, "-s takes a MIDI channel 1-16, not " + *options.speechChannel);
  }
  const std::optional<int> passes = loopPasses(options);
  if (!passes) usageError(notices, "--loops takes a number of passes 1-9999, not " + *options.loops);
  config.loopPasses = *passes;
  config.mergeTracks = options.merge;
  config.lyricEvents = options.lyricEvents;
  // Live sources depend on their controllers: listening always plays as General MIDI.
  config.generalMidi = options.generalMidi || options.listen;
  config.clearSpeech = options.clearSpeech;
  config.outputFile = options.output;
  config.waitForFolder = options.wait;
}

// The options that override what the environment and the configuration file said.
void applyOverrides(Config& config, const Options& options) {
  if (options.mode) overrideOutputMode(config, *modeNumber(*options.mode));
  if (options.bank) config.bankFile = options.bank;
  if (options.speechChannel) setSpeechChannel(config, *options.speechChannel);
}

// The song time reached, in minutes and seconds, and the song's length: from where playback
// stands (or the time the output played, where that runs apart), less what a stop left
// unwaited of the last rest; a source without a song has only the time played (`songSeconds`,
// the display's).
std::string songPositionText(const EventSource& source, double songSeconds, const Timing& timing,
                             std::optional<double> playedSeconds) {
  const double reached =
      playedSeconds.value_or(source.secondsRead().value_or(songSeconds)) - timing.unwaitedSongSeconds;
  std::string text = minutesAndSeconds(std::max(reached, 0.0));
  if (const auto length = source.lengthSeconds()) text += " of " + minutesAndSeconds(*length);
  return text;
}

std::string wholeFileName(const Services& services) {
  if (services.output != nullptr) return services.output->shownPlace(OutputFile::Completion::Whole);
  return waveFileName;
}

// Escape ends with status 0; a stop signal is an interruption: said, and 128 + its number.
[[noreturn]] void endStopped(const RenderTarget& render, const Services& services,
                             Notices& notices, int signal, const std::string& position) {
  if (signal == 0) endProgram(ExitStatus::Ok);
  std::string line = "interrupted at " + position;
  const std::string file = render.renderedFileName();
  if (!file.empty()) line += "; " + file + " holds what was rendered";
  // A finished file of that name from before is left as it was.
  const OutputFile* output = services.output != nullptr ? services.output : render.ownOutput();
  if (!file.empty() && output != nullptr && output->partialGoesBeside()) {
    line += " (" + wholeFileName(services) + " is unchanged)";
  }
  notices.say(line);
  endProgram(ExitStatus::Signalled + signal);
}

std::string searchedText(const Services& services) {
  std::string text = " (looked in";
  for (const auto& directory : dataDirectories(services)) text += " " + directory.string();
  return text + ")";
}

// A render longer than its file can hold is refused before its first sample, instead of
// filling the disk for hours and failing then. The song's length comes from its delta times
// and tempos, as the position display has it.
void refuseRenderThatCannotFit(const RenderTarget& render, const Services& services,
                               const std::string& songName, std::optional<double> songLength) {
  const std::optional<SoundCapacity> capacity = render.renderCapacity();
  if (!capacity || !songLength || *songLength <= capacity->seconds) return;
  const double length = *songLength;
  const bool output = services.output != nullptr || render.ownOutput() != nullptr;
  const std::string file = output ? wholeFileName(services) : "the wave file";
  const auto gibibytes = static_cast<int>(std::lround(static_cast<double>(capacity->bytes) / (1ULL << 30)));
  fatal(songName + " plays for " + minutesAndSeconds(length) + ", longer than " + file +
        " can hold (" + minutesAndSeconds(capacity->seconds) + ", " + std::to_string(gibibytes) +
        " GiB); nothing was rendered");
}

// The song the command line names: a file, or "-" for the bytes on standard input, which are
// read whole first so that they play as the same file would.
void openSongOfCommandLine(Run& run) {
  const SongOpening opening{run.config, run.messages, run.notices};
  if (run.config.midiFileName != standardInputWord) {
    run.config.midiFileName = withMidExtension(run.config.midiFileName);
    openMidiFile(run.midi, run.timing, opening, findSong(run.services, run.config.midiFileName));
    return;
  }
  run.config.midiFileName = standardInputName;
  std::string bytes;
  if (run.services.standardInput != nullptr) bytes = run.services.standardInput->readAll(midiFileLimit, midiHeaderTag);
  openMidiFile(run.midi, run.timing, opening, standardInputName, std::move(bytes));
}

// The loader's steps; the song's own only when a song is played.
void runLoader(Run& run, bool withSong) {
  drawSplash(run.console);
  run.services.view->showNow(run.console);
  // Quirk: the splash still says the delay timer is being calibrated; nothing is measured
  // any more, so the loader goes straight on.
  const auto bank = fmBankPath(run.services, run.config, &run.notices);
  if (!bank) fatal(std::string("cannot find ") + fmBankFileName + searchedText(run.services));
  run.fmBank = loadFmBank(run.messages, run.notices, *bank);
  // Quirk: the chip is reset in every mode, though only the FM output plays it.
  run.chip->reset();
  run.display.initTrackHistory();
  run.device->initialise();
  drawPlayingScreen(run.console);
  loadInstrumentTables(run.instruments, run.config.pcmLevelBase);
  run.display.state.lyricColumn = 1;
  if (withSong) openSongOfCommandLine(run);
  // The speaker plays a chord's tones one after another: its song lasts longer.
  if (run.config.outputMode == OutputMode::PcSpeaker) run.midi.lengthSeconds = run.midi.speakerSeconds;
  // What arrives live has no loudest volume known in advance.
  if (run.config.generalMidi) run.channels.startGeneralMidi(withSong ? run.midi.loudestVolume : 0);
  if (withSong) run.services.view->showNow(run.console);
}

// How far a render into a file has come: the share of the song read, the seconds rendered. A
// source without a song has no share to tell.
void reportRenderProgress(const RenderTarget& render, const EventSource& source,
                          ProgressReport& progress, bool last) {
  const std::optional<double> seconds = render.renderedSeconds();
  const std::optional<double> read = source.shareRead();
  if (!seconds || !read) return;
  if (last) {
    progress.finish(*read, *seconds);
  } else {
    progress.update(*read, *seconds);
  }
}

[[noreturn]] void shutdownOnEscape(Run& run) {
  // Where the song stood, taken before the finishing closes the file.
  const int signal = run.services.keyboard->stopSignal();
  run.quit = signal == 0 && !run.nextSong;
  const std::string position =
      songPositionText(*run.source, run.display.state.songSeconds, run.timing, run.device->playedSeconds());
  clearInLightGrey(run.console);
  reportRenderProgress(*run.device, *run.source, *run.services.progress, true);
  if (run.device->finishRender(run.source->atEnd())) endStopped(*run.device, run.services, run.notices, signal, position);
  run.services.view->showNow(run.console);
  // Escape and q give the second's pause; a stop signal wants the run over at once, and "n"
  // the next song.
  if (run.quit) pauseOneSecond(*run.services.clock);
  run.device->silenceOnEscape();
  endStopped(*run.device, run.services, run.notices, signal, position);
}

[[noreturn]] void shutdownAtEnd(Run& run) {
  run.device->silenceAtEnd();
  reportRenderProgress(*run.device, *run.source, *run.services.progress, true);
  if (run.device->finishRender(run.source->atEnd())) endProgram(ExitStatus::Ok);
  clearInLightGrey(run.console);
  endProgram(ExitStatus::Ok);
}

// The file counts as exhausted once a read has found no more bytes; the step during which
// that happened still completes.
void runMainLoop(Run& run) {
  run.playbackStarted = true;
  for (;;) {
    const StepResult result = run.step();
    if (result == StepResult::Escape) shutdownOnEscape(run);
    run.services.view->show(run.console);
    reportRenderProgress(*run.device, *run.source, *run.services.progress, false);
    if (result == StepResult::End) return;
  }
}

// KELVORAN_BANK names the FM bank of the run.
void readBankVariable(Config& config, const Environment& environment) {
  const auto value = environment.get("KELVORAN_BANK");
  if (value && !value->empty()) config.bankFile = *value;
}

void readConfigFile(Config& config, const Services& services, Notices* notices) {
  const auto path = findDataFile(services, configFileName, notices);
  if (!path) fatal(std::string("cannot find ") + configFileName + searchedText(services));
  const auto text = readWholeFile(*path, configFileLimit);
  if (!text) fatal("cannot open " + path->string() + ": " + std::strerror(errno));
  parseConfigText(config, *text);
  // A relative speech data path belongs to the configuration file it came from.
  const std::filesystem::path speech = config.speechDataPath;
  if (!speech.empty() && speech.is_relative()) {
    config.speechDataPath = (path->parent_path() / speech).string();
  }
  // Recordings of a tree another user keeps could be links to anything the user may read,
  // which the render would then carry into a file others can read.
  if (const auto owner = otherUsersNode(workFile(services, config.speechDataPath)); owner && config.speechEnabled == 1) {
    config.speechEnabled = 0;
    if (notices != nullptr) {
      notices->say(otherUsersInput(config.speechDataPath, *owner, "the lyrics are not spoken"));
    }
  }
}

[[noreturn]] void printUsage(Console& console) {
  showUsage(console);
  endProgram(ExitStatus::Usage);
}

void parseCommandLine(Config& config, Console& console, Notices& notices, const Arguments& words) {
  switch (parseCommandWords(config, words)) {
    case CommandWords::Read:
      return;
    case CommandWords::Empty:
      printUsage(console);
    case CommandWords::TooMany:
      usageError(notices, "too many words: " + std::to_string(words.size()) +
                             " (a file name and a speech channel at most)");
  }
}

void readSettings(Config& config, const Services& services, const Options& options, Notices* notices) {
  parseBlaster(config, services.environment->get("BLASTER"));
  readBankVariable(config, *services.environment);
  readConfigFile(config, services, notices);
  applyOverrides(config, options);
}

[[noreturn]] void listenStages(Run& run, const Options& options) {
  if (!options.words.empty()) usageError(run.notices, "--listen plays what arrives; it takes no song");
  run.device->prepareFiles();
  runLoader(run, false);
  listen(run, parseListenSource(options.listenSource));
}

void runStages(Run& run, const Options& options, const Arguments& songWords, SongPlace place) {
  handleOptions(run.config, run.console, run.notices, options, run.services);
  readSettings(run.config, run.services, options, &run.notices);
  run.selectOutputDevice();
  run.loop.setPasses(run.config.loopPasses);
  if (options.output && !run.device->canRenderToFile()) {
    usageError(run.notices, "-o renders into a file, which this output mode cannot (use -M fm, mpu, speaker or wave)");
  }
  if (options.listen) run.device->preferSmallBuffer();
  run.device->startUp();
  if (options.listen) listenStages(run, options);
  parseCommandLine(run.config, run.console, run.notices, songWords);
  if (place.count > 1) {
    run.services.keyboard->nextSongKey = 'n';
    // Which song plays: its place, then its file name in the screen's glyphs, cut to fit.
    run.display.state.songOfList = "song " + std::to_string(place.number) + "/" +
                                   std::to_string(place.count) + " " +
                                   cp437(std::filesystem::path(songWords[0]).filename().string());
  }
  run.device->prepareFiles();
  runLoader(run, true);
  // Speech that cannot be heard is said only for a song with lyrics to speak.
  if (run.config.outputMode == OutputMode::WaveFile && run.midi.hasLyrics) {
    reportImpossibleSpeech(run.config, run.services, run.notices);
  }
  refuseRenderThatCannotFit(*run.device, run.services, run.config.midiFileName,
                            run.source->lengthSeconds());
  run.device->prepareRender({run.midi.content, run.config.loopPasses != 0, run.config.generalMidi});
  runMainLoop(run);
  shutdownAtEnd(run);
}

// An end that leaves no finished wave file leaves no TEMP.WAV either; a run that failed before
// it chose its device has made none.
RunResult failed(RenderTarget* render, const Notices& notices, const std::string& song,
                 std::string diagnostic) {
  if (render != nullptr) render->discardFiles();
  std::string failure = notices.failure().empty() ? diagnostic : notices.failure();
  // The summary names the song already.
  const std::string named = song + ": ";
  if (!song.empty() && failure.rfind(named, 0) == 0) failure.erase(0, named.size());
  return {ExitStatus::Failed, std::move(diagnostic), std::move(failure), false, false};
}

RunResult runCaught(Run& run, const std::function<void()>& stages) {
  try {
    stages();
  } catch (const ProgramEnd& end) {
    if (end.status == ExitStatus::Failed) return failed(run.device.get(), run.notices, run.config.midiFileName, "");
    return {end.status, "", "", run.nextSong, run.quit};
  } catch (const FatalError& failure) {
    showFatalError(run.console);
    return failed(run.device.get(), run.notices, run.config.midiFileName, failure.what());
  } catch (const std::bad_alloc&) {
    showFatalError(run.console);
    return failed(run.device.get(), run.notices, run.config.midiFileName, std::string(outOfMemoryFailure));
  } catch (const std::exception& failure) {
    showFatalError(run.console);
    return failed(run.device.get(), run.notices, run.config.midiFileName, failure.what());
  }
  return {ExitStatus::Ok, "", "", false, false};
}

// A song refused for its format says how to play it: alone, with a command to paste; in a
// list, the list says it once for all of them.
RunResult withFormatAdvice(Run& run, RunResult result, SongPlace place) {
  const auto& refusal = run.notices.formatRefusal();
  if (!refusal) return result;
  result.refusedFormat = refusal->format;
  if (place.number > 0) return result;
  const std::string& name = run.config.midiFileName;
  std::string word = (name.rfind('-', 0) == 0 ? "-- " : "") + shellQuoted(name);
  if (name == standardInputName) word = standardInputWord;
  run.notices.say(name + " has " + std::to_string(refusal->tracks) +
                  (refusal->tracks == 1 ? " track" : " tracks") +
                  "; play it with: kelvoran --merge " + word + "; add --merge to " +
                  shownDefaultsPath(*run.services.environment) + " to play such files always");
  return result;
}

}  // namespace

RunResult runProgram(Run& run, const Arguments& arguments) {
  const Options options = parseOptions(arguments);
  return withFormatAdvice(
      run, runCaught(run, [&] { runStages(run, options, options.words, SongPlace{}); }), SongPlace{});
}

RunResult runSong(Run& run, const Options& options, const Arguments& songWords, SongPlace place) {
  return withFormatAdvice(run, runCaught(run, [&] { runStages(run, options, songWords, place); }),
                          place);
}

std::optional<OutputMode> runOutputMode(const Services& services, const Options& options) {
  Config config;
  try {
    readSettings(config, services, options, nullptr);
  } catch (const FatalError&) {
    return std::nullopt;
  }
  return config.outputMode;
}

}  // namespace kelvoran
