#include "shell/program.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "common/program_end.h"
#include "common/rounding.h"
#include "devices/fm_bank.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "display/screen.h"
#include "midi/event_step.h"
#include "midi/midi_file.h"
#include "midi/song_length.h"
#include "pcm/instruments.h"
#include "pcm/wave_files.h"
#include "platform/console.h"
#include "shell/config.h"
#include "shell/data_files.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/output_modes.h"
#include "shell/run.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

constexpr const char* versionText = "KELVORAN 3.00";
constexpr const char* fatalErrorText = "FILE NOT FOUND or FATAL ERROR ";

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

// A command line that cannot be run: what is wrong, then the usage text, on standard error.
[[noreturn]] void usageError(Run& run, const std::string& why) {
  run.notices.say(why);
  for (const char* line : usageLines) run.notices.add(line);
  endProgram(ExitStatus::Usage);
}

// The options that need nothing else: --version, --help and the command line's own mistakes.
void handleOptions(Run& run, const Options& options) {
  if (!options.error.empty()) usageError(run, options.error);
  if (options.version) {
    consoleWriteLine(run.console, versionText);
    endProgram(ExitStatus::Ok);
  }
  if (options.help) {
    for (const char* line : usageLines) consoleWriteLine(run.console, line);
    for (const std::string& line : optionHelpLines()) consoleWriteLine(run.console, line);
    endProgram(ExitStatus::Ok);  // asked for: no mistake
  }
  if (options.mode && !modeNumber(*options.mode)) {
    usageError(run, "unknown output mode " + *options.mode);
  }
  Config& config = run.config;
  config.mergeTracks = options.merge;
  config.lyricEvents = options.lyricEvents;
  config.generalMidi = options.generalMidi;
  config.outputFile = options.output;
}

// The options that override what the environment and the configuration file said.
void applyOverrides(Run& run, const Options& options) {
  if (options.mode) overrideOutputMode(run.config, *modeNumber(*options.mode));
  if (options.bank) run.config.bankFile = options.bank;
  if (options.speechChannel) setSpeechChannel(run.config, *options.speechChannel);
}

// The song time in minutes and seconds, read from where playback stands and the song's length.
std::string songPositionText(const Run& run) {
  const MidiInput& midi = run.midi;
  return minutesAndSeconds(songSecondsBefore(midi.content, midi.file.position())) + " of " +
         minutesAndSeconds(midi.lengthSeconds);
}

std::string wholeFileName(const Run& run) {
  if (run.services.output != nullptr) return run.services.output->shownPlace(OutputFile::Completion::Whole);
  return waveFileName;
}

// Escape ends with status 0; a stop signal is an interruption: said, and 128 + its number.
[[noreturn]] void endStopped(Run& run, int signal, const std::string& position) {
  if (signal == 0) endProgram(ExitStatus::Ok);
  std::string line = "interrupted at " + position;
  const std::string file = run.device->renderedFileName();
  if (!file.empty()) line += "; " + file + " holds what was rendered";
  // A finished file of that name from before is left as it was.
  const OutputFile* output = run.output();
  if (!file.empty() && output != nullptr && output->partialGoesBeside()) {
    line += " (" + wholeFileName(run) + " is unchanged)";
  }
  run.notices.say(line);
  endProgram(ExitStatus::Signalled + signal);
}

std::string searchedText(const Run& run) {
  std::string text = " (looked in";
  for (const auto& directory : dataDirectories(run.services)) text += " " + directory.string();
  return text + ")";
}

void runLoader(Run& run) {
  drawSplash(run.console);
  run.services.view->showNow(run.console);
  // Quirk: the splash still says the delay timer is being calibrated; nothing is measured
  // any more, so the loader goes straight on.
  const auto bank = fmBankPath(run.services, run.config);
  if (!bank) fatal(std::string("cannot find ") + fmBankFileName + searchedText(run));
  run.fmBank = loadFmBank(run.console, *bank);
  // Quirk: the chip is reset in every mode, though only the FM output plays it.
  run.chip->reset();
  run.display.initTrackHistory();
  run.device->initialise();
  drawPlayingScreen(run.console);
  loadInstrumentTables(run.instruments, run.config.pcmLevelBase);
  run.display.state.lyricColumn = 1;
  run.config.midiFileName = withMidExtension(run.config.midiFileName);
  openMidiFile(run.midi, run.timing, {run.config, run.console, run.notices},
               findSong(run.services, run.config.midiFileName));
  run.services.view->showNow(run.console);
}

void reportRenderProgress(const Run& run, bool last) {
  const std::optional<double> seconds = run.device->renderedSeconds();
  if (!seconds) return;
  const ByteReader& midi = run.midi.file;
  const double read = midi.size() > 0 ? static_cast<double>(midi.position()) / midi.size() : 1.0;
  ProgressReport& progress = *run.services.progress;
  if (last) {
    progress.finish(read, *seconds);
  } else {
    progress.update(read, *seconds);
  }
}

// The file counts as exhausted once a read has found no more bytes; the step during which
// that happened still completes.
void runMainLoop(Run& run) {
  for (;;) {
    const StepResult result = playStep(run);
    if (result == StepResult::Escape) shutdownOnEscape(run);
    run.services.view->show(run.console);
    reportRenderProgress(run, false);
    if (result == StepResult::End) return;
  }
}


// Ends the render of a device that renders into a file (then true).
bool finishRender(Run& run) { return run.device->finishRender(run.midi.file.exhausted()); }

void clearInLightGrey(Console& console) {
  consoleSetColors(console, Colour::LightGrey, Colour::Black);
  consoleClear(console);
}

}  // namespace

void parseBlaster(Run& run) {
  parseBlaster(run.config, run.services.environment->get("BLASTER"));
}

void readBankVariable(Run& run) {
  const auto value = run.services.environment->get("KELVORAN_BANK");
  if (value && !value->empty()) run.config.bankFile = *value;
}

void readConfigFile(Run& run) {
  const auto path = findDataFile(run.services, configFileName);
  if (!path) fatal(std::string("cannot find ") + configFileName + searchedText(run));
  const auto text = readWholeFile(*path, configFileLimit);
  if (!text) fatal("cannot open " + path->string() + ": " + std::strerror(errno));
  parseConfigText(run.config, *text);
  // A relative speech data path belongs to the configuration file it came from.
  const std::filesystem::path speech = run.config.speechDataPath;
  if (!speech.empty() && speech.is_relative()) {
    run.config.speechDataPath = (path->parent_path() / speech).string();
  }
}

void parseCommandLine(Run& run, const Arguments& words) {
  switch (parseCommandWords(run.config, words)) {
    case CommandWords::Read:
      return;
    case CommandWords::Empty:
      printUsage(run);
    case CommandWords::TooMany:
      usageError(run, "too many words: " + std::to_string(words.size()) +
                             " (a file name and a speech channel at most)");
  }
}

void printUsage(Run& run) {
  for (const char* line : usageLines) consoleWriteLine(run.console, line);
  endProgram(ExitStatus::Usage);
}

void shutdownOnEscape(Run& run) {
  // Where the song stood, taken before the finishing closes the file.
  const int signal = run.services.keyboard->stopSignal();
  const std::string position = songPositionText(run);
  clearInLightGrey(run.console);
  reportRenderProgress(run, true);
  if (finishRender(run)) endStopped(run, signal, position);
  run.services.view->showNow(run.console);
  // Escape and q give the second's pause; a stop signal wants the run over at once.
  if (signal == 0) pauseOneSecond(*run.services.clock);
  run.device->silenceOnEscape();
  endStopped(run, signal, position);
}

void shutdownAtEnd(Run& run) {
  run.device->silenceAtEnd();
  reportRenderProgress(run, true);
  if (finishRender(run)) endProgram(ExitStatus::Ok);
  clearInLightGrey(run.console);
  endProgram(ExitStatus::Ok);
}

void reportFatalError(Run& run) {
  clearInLightGrey(run.console);
  consoleWriteLine(run.console, fatalErrorText);
}

namespace {

void runStages(Run& run, const Arguments& arguments) {
  const Options options = parseOptions(arguments);
  handleOptions(run, options);
  parseBlaster(run);
  readBankVariable(run);
  readConfigFile(run);
  applyOverrides(run, options);
  run.selectOutputDevice();
  if (options.output && !run.device->canRenderToFile()) {
    usageError(run, "-o renders into a file, which this output mode cannot (use -M fm, mpu, speaker or wave)");
  }
  run.device->startUp();
  parseCommandLine(run, options.words);
  run.device->prepareFiles();
  runLoader(run);
  runMainLoop(run);
  shutdownAtEnd(run);
}

// An end that leaves no finished wave file leaves no TEMP.WAV either.
RunResult failed(Run& run, std::string diagnostic) {
  run.device->discardFiles();
  return {ExitStatus::Failed, std::move(diagnostic)};
}

}  // namespace

RunResult runProgram(Run& run, const Arguments& arguments) {
  try {
    runStages(run, arguments);
  } catch (const ProgramEnd& end) {
    if (end.status == ExitStatus::Failed) return failed(run, "");
    return {end.status, ""};
  } catch (const FatalError& failure) {
    reportFatalError(run);
    return failed(run, failure.what());
  } catch (const std::bad_alloc&) {
    reportFatalError(run);
    return failed(run, "out of memory");
  } catch (const std::exception& failure) {
    reportFatalError(run);
    return failed(run, failure.what());
  }
  return {ExitStatus::Ok, ""};
}

}  // namespace kelvoran
