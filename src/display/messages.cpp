/*
 * Writes the texts around loading, rendering and ending straight to the console. Several methods
 * clear or write in the colours they find, so the call before them decides how they look.
 */
#include "display/messages.h"

#include "display/screen.h"
#include "platform/console.h"

namespace kelvoran {

void ConsoleMessages::showInvalidMidiFile() {
  consoleClear(console_);  // in the colours of the status row
  consoleWriteLine(console_, "Not a valid MIDI file. (See documentation!)");
  consoleSetColors(console_, Colour::LightGrey, Colour::Black);
}

void ConsoleMessages::showMultiTrackRefused() {
  // Set before the clear, which fills the screen with the current colours.
  consoleSetColors(console_, Colour::White, Colour::Black);
  consoleClear(console_);
  consoleWriteLine(console_, "Multy tracks, this file type is not supported. (See documentation!) ");
  consoleSetColors(console_, Colour::LightGrey, Colour::Black);
}

// Writes the tempo with its fraction, whereas the playing screen's writeWholeBpm() rounds down.
void ConsoleMessages::showStartingTempo(float tempoBpm) {
  consoleLocate(console_, 25, 1);
  consoleSetColors(console_, Colour::White, Colour::Blue);
  consoleWriteNumber(console_, tempoBpm);
  consoleWrite(console_, "bpm");
}

void ConsoleMessages::showBankRefused(const char* message) {
  consoleWriteLine(console_, message);
  // The message itself keeps the colours it found; these are for what is written next.
  consoleSetColors(console_, Colour::LightGrey, Colour::Black);
}

void ConsoleMessages::showBankLoaded() { consoleClear(console_); }

void ConsoleMessages::showFinishing() {
  consoleClear(console_);
  consoleWriteLine(console_, "Finishing ...");
  consoleWrite(console_, "Creating PCM wave (with header) ... ");
}

void ConsoleMessages::showWaveCreated(const std::string& name) {
  consoleClear(console_);
  // An empty name leaves just the cleared screen.
  if (!name.empty()) consoleWriteLine(console_, renderClosingLine(name));
}

std::string renderClosingLine(const std::string& name) { return "Done! " + name + " created."; }

void ConsoleMessages::showPhonemes(const std::string& list) {
  setColors(console_, 15, 0);
  consoleLocate(console_, 1, 2);
  // The 19 spaces wipe the end of an earlier list, as long as that was at most 19 characters
  // longer.
  consoleWriteLine(console_, "TTS: " + list + std::string(19, ' '));
}

void showTextLine(Console& console, std::string_view line) { consoleWriteLine(console, line); }

void clearInLightGrey(Console& console) {
  consoleSetColors(console, Colour::LightGrey, Colour::Black);
  consoleClear(console);
}

void showFatalError(Console& console) {
  clearInLightGrey(console);
  consoleWriteLine(console, "FILE NOT FOUND or FATAL ERROR ");
}

}  // namespace kelvoran
