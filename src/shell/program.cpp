#include "shell/program.h"

#include <cerrno>
#include <cstring>
#include <new>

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
#include "shell/data_files.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "common/rounding.h"
#include "shell/player.h"
#include "common/program_end.h"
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
[[noreturn]] void usageError(Player& player, const std::string& why) {
  player.notice(why);
  for (const char* line : usageLines) player.notices.emplace_back(line);
  endProgram(ExitStatus::Usage);
}

// The options that need nothing else: --version, --help and the command line's own mistakes.
void handleOptions(Player& player, const Options& options) {
  if (!options.error.empty()) usageError(player, options.error);
  if (options.version) {
    consoleWriteLine(player.console, versionText);
    endProgram(ExitStatus::Ok);
  }
  if (options.help) {
    for (const char* line : usageLines) consoleWriteLine(player.console, line);
    for (const std::string& line : optionHelpLines()) consoleWriteLine(player.console, line);
    endProgram(ExitStatus::Ok);  // asked for: no mistake
  }
  if (options.mode && !modeNumber(*options.mode)) {
    usageError(player, "unknown output mode " + *options.mode);
  }
  Config& config = player.config;
  config.mergeTracks = options.merge;
  config.lyricEvents = options.lyricEvents;
  config.generalMidi = options.generalMidi;
  config.outputFile = options.output;
}

// The options that override what the environment and the configuration file said.
void applyOverrides(Player& player, const Options& options) {
  if (options.mode) overrideOutputMode(player.config, *modeNumber(*options.mode));
  if (options.bank) player.config.bankFile = options.bank;
  if (options.speechChannel) setSpeechChannel(player.config, *options.speechChannel);
}

// The song time in minutes and seconds, read from where playback stands and the song's length.
std::string songPositionText(const Player& player) {
  const MidiInput& midi = player.midi;
  return minutesAndSeconds(songSecondsBefore(midi.content, midi.file.position())) + " of " +
         minutesAndSeconds(midi.lengthSeconds);
}

std::string wholeFileName(const Player& player) {
  if (player.services.output != nullptr) return player.services.output->shownPlace(OutputFile::Completion::Whole);
  return waveFileName;
}

// Escape ends with status 0; a stop signal is an interruption: said, and 128 + its number.
[[noreturn]] void endStopped(Player& player, int signal, const std::string& position) {
  if (signal == 0) endProgram(ExitStatus::Ok);
  std::string line = "interrupted at " + position;
  const std::string file = player.device->renderedFileName();
  if (!file.empty()) line += "; " + file + " holds what was rendered";
  // A finished file of that name from before is left as it was.
  const OutputFile* output = player.output();
  if (!file.empty() && output != nullptr && output->partialGoesBeside()) {
    line += " (" + wholeFileName(player) + " is unchanged)";
  }
  player.notice(line);
  endProgram(ExitStatus::Signalled + signal);
}

std::string searchedText(const Player& player) {
  std::string text = " (looked in";
  for (const auto& directory : dataDirectories(player)) text += " " + directory.string();
  return text + ")";
}

void runLoader(Player& player) {
  drawSplash(player);
  player.services.view->showNow(player.console);
  // Quirk: the splash still says the delay timer is being calibrated; nothing is measured
  // any more, so the loader goes straight on.
  const auto bank = fmBankPath(player);
  if (!bank) fatal(std::string("cannot find ") + fmBankFileName + searchedText(player));
  loadFmBank(player, *bank);
  // Quirk: the chip is reset in every mode, though only the FM output plays it.
  oplReset(player);
  initTrackHistory(player);
  player.device->initialise();
  drawPlayingScreen(player);
  loadInstrumentTables(player);
  player.display.lyricColumn = 1;
  player.config.midiFileName = withMidExtension(player.config.midiFileName);
  openMidiFile(player, findSong(player, player.config.midiFileName));
  player.services.view->showNow(player.console);
}

void reportRenderProgress(const Player& player, bool last) {
  const std::optional<double> seconds = player.device->renderedSeconds();
  if (!seconds) return;
  const ByteReader& midi = player.midi.file;
  const double read = midi.size() > 0 ? static_cast<double>(midi.position()) / midi.size() : 1.0;
  ProgressReport& progress = *player.services.progress;
  if (last) {
    progress.finish(read, *seconds);
  } else {
    progress.update(read, *seconds);
  }
}

// The file counts as exhausted once a read has found no more bytes; the step during which
// that happened still completes.
void runMainLoop(Player& player) {
  for (;;) {
    const StepResult result = playStep(player);
    if (result == StepResult::Escape) shutdownOnEscape(player);
    player.services.view->show(player.console);
    reportRenderProgress(player, false);
    if (result == StepResult::End) return;
  }
}


void clearInLightGrey(Console& console) {
  consoleSetColors(console, Colour::LightGrey, Colour::Black);
  consoleClear(console);
}

}  // namespace

void parseBlaster(Player& player) {
  parseBlaster(player.config, player.services.environment->get("BLASTER"));
}

void readBankVariable(Player& player) {
  const auto value = player.services.environment->get("KELVORAN_BANK");
  if (value && !value->empty()) player.config.bankFile = *value;
}

void readConfigFile(Player& player) {
  const auto path = findDataFile(player, configFileName);
  if (!path) fatal(std::string("cannot find ") + configFileName + searchedText(player));
  const auto text = readWholeFile(*path, configFileLimit);
  if (!text) fatal("cannot open " + path->string() + ": " + std::strerror(errno));
  parseConfigText(player.config, *text);
  // A relative speech data path belongs to the configuration file it came from.
  const std::filesystem::path speech = player.config.speechDataPath;
  if (!speech.empty() && speech.is_relative()) {
    player.config.speechDataPath = (path->parent_path() / speech).string();
  }
}

void parseCommandLine(Player& player, const Arguments& words) {
  switch (parseCommandWords(player.config, words)) {
    case CommandWords::Read:
      return;
    case CommandWords::Empty:
      printUsage(player);
    case CommandWords::TooMany:
      usageError(player, "too many words: " + std::to_string(words.size()) +
                             " (a file name and a speech channel at most)");
  }
}

void printUsage(Player& player) {
  for (const char* line : usageLines) consoleWriteLine(player.console, line);
  endProgram(ExitStatus::Usage);
}

void shutdownOnEscape(Player& player) {
  // Where the song stood, taken before the finishing closes the file.
  const int signal = player.services.keyboard->stopSignal();
  const std::string position = songPositionText(player);
  clearInLightGrey(player.console);
  reportRenderProgress(player, true);
  if (player.device->finishRender()) endStopped(player, signal, position);
  player.services.view->showNow(player.console);
  // Escape and q give the second's pause; a stop signal wants the run over at once.
  if (signal == 0) pauseOneSecond(*player.services.clock);
  player.device->silenceOnEscape();
  endStopped(player, signal, position);
}

void shutdownAtEnd(Player& player) {
  player.device->silenceAtEnd();
  reportRenderProgress(player, true);
  if (player.device->finishRender()) endProgram(ExitStatus::Ok);
  clearInLightGrey(player.console);
  endProgram(ExitStatus::Ok);
}

void reportFatalError(Player& player) {
  clearInLightGrey(player.console);
  consoleWriteLine(player.console, fatalErrorText);
}

namespace {

void runStages(Player& player, const Arguments& arguments) {
  const Options options = parseOptions(arguments);
  handleOptions(player, options);
  parseBlaster(player);
  readBankVariable(player);
  readConfigFile(player);
  applyOverrides(player, options);
  selectOutputDevice(player);
  if (options.output && !player.device->canRenderToFile()) {
    usageError(player, "-o renders into a file, which this output mode cannot (use -M fm, mpu, speaker or wave)");
  }
  player.device->startUp();
  parseCommandLine(player, options.words);
  player.device->prepareFiles();
  runLoader(player);
  runMainLoop(player);
  shutdownAtEnd(player);
}

// An end that leaves no finished wave file leaves no TEMP.WAV either.
RunResult failed(Player& player, std::string diagnostic) {
  discardRawSampleFile(player);
  return {ExitStatus::Failed, std::move(diagnostic)};
}

}  // namespace

RunResult runProgram(Player& player, const Arguments& arguments) {
  try {
    runStages(player, arguments);
  } catch (const ProgramEnd& end) {
    if (end.status == ExitStatus::Failed) return failed(player, "");
    return {end.status, ""};
  } catch (const FatalError& failure) {
    reportFatalError(player);
    return failed(player, failure.what());
  } catch (const std::bad_alloc&) {
    reportFatalError(player);
    return failed(player, "out of memory");
  } catch (const std::exception& failure) {
    reportFatalError(player);
    return failed(player, failure.what());
  }
  return {ExitStatus::Ok, ""};
}

}  // namespace kelvoran
