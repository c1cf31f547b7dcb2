#include "shell/program.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "devices/fm_bank.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "display/screen.h"
#include "midi/event_step.h"
#include "pcm/instruments.h"
#include "pcm/wave_files.h"
#include "platform/console.h"
#include "shell/data_files.h"
#include "shell/player.h"
#include "common/program_end.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

constexpr const char* versionText = "KELVORAN 3.00";
constexpr const char* fatalErrorText = "FILE NOT FOUND or FATAL ERROR ";

// Options a Linux user expects; the original had none, so a first word starting with "-" is
// never a file name.
void handleOptions(Player& player, std::string_view commandLine) {
  const std::size_t start = commandLine.find_first_not_of(' ');
  if (start == std::string_view::npos || commandLine[start] != '-') return;
  const std::string_view word = commandLine.substr(start, commandLine.find(' ', start) - start);
  if (word == "--version") {
    consoleWriteLine(player.console, versionText);
    endProgram(ExitStatus::Ok);
  }
  printUsage(player);
}

void runLoader(Player& player) {
  drawSplash(player);
  player.services.view->showNow(player.console);
  // Only a run that waits in real time needs the counting loop's speed.
  if (player.device->waitsInRealTime()) {
    calibrateDelay(player.timing, *player.services.clock);
  } else {
    useFixedDelay(player.timing);
  }
  loadFmBank(player);
  // Quirk: the chip is reset in every mode, though only the FM output plays it.
  oplReset(player);
  initTrackHistory(player);
  player.device->initialise();
  drawPlayingScreen(player);
  loadInstrumentTables(player);
  player.display.lyricColumn = 1;
  openMidiFile(player);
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
  do {
    eventStep(player);
    player.services.view->show(player.console);
    reportRenderProgress(player, false);
  } while (!player.midi.file.exhausted());
}

std::string searchedText(const Player& player) {
  std::string text = " (looked in";
  for (const auto& directory : dataDirectories(player)) text += " " + directory.string();
  return text + ")";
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
  const auto text = readWholeFile(*path);
  if (!text) fatal("cannot open " + path->string() + ": " + std::strerror(errno));
  parseConfigText(player.config, *text);
  // A relative speech data path belongs to the configuration file it came from.
  const std::filesystem::path speech = player.config.speechDataPath;
  if (!speech.empty() && speech.is_relative()) {
    player.config.speechDataPath = (path->parent_path() / speech).string();
  }
}

void parseCommandLine(Player& player, std::string_view commandLine) {
  if (!parseCommandWords(player.config, commandLine)) printUsage(player);
}

void printUsage(Player& player) {
  static constexpr const char* lines[] = {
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
  for (const char* line : lines) consoleWriteLine(player.console, line);
  endProgram(ExitStatus::Usage);
}

void shutdownOnEscape(Player& player) {
  clearInLightGrey(player.console);
  reportRenderProgress(player, true);
  if (player.device->finishRender()) endProgram(ExitStatus::Ok);
  player.services.view->showNow(player.console);
  pauseOneSecond(*player.services.clock);
  player.device->silenceOnEscape();
  endProgram(ExitStatus::Ok);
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

RunResult runProgram(Player& player, std::string_view commandLine) {
  try {
    handleOptions(player, commandLine);
    parseBlaster(player);
    readBankVariable(player);
    readConfigFile(player);
    selectOutputDevice(player);
    player.device->startUp();
    parseCommandLine(player, commandLine);
    player.device->prepareFiles();
    runLoader(player);
    runMainLoop(player);
    shutdownAtEnd(player);
  } catch (const ProgramEnd& end) {
    return {end.status, ""};
  } catch (const FatalError& failure) {
    reportFatalError(player);
    return {ExitStatus::Failed, failure.what()};
  } catch (const std::bad_alloc&) {
    reportFatalError(player);
    return {ExitStatus::Failed, "out of memory"};
  } catch (const std::exception& failure) {
    reportFatalError(player);
    return {ExitStatus::Failed, failure.what()};
  }
  return {ExitStatus::Ok, ""};
}

}  // namespace kelvoran
