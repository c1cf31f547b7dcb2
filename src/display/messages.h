// The texts the loader, the renders and the ends put on the screen, outside the playing
// screen's live fields: the parts below the display show them through their own screen
// interface, which `ConsoleMessages` draws.
#pragma once

#include <string>
#include <string_view>

#include "devices/fm_bank.h"
#include "midi/midi_file.h"
#include "pcm/wave_files.h"
#include "speech/speech_assembly.h"

namespace kelvoran {

struct Console;

class ConsoleMessages final : public SongOpeningScreen,
                              public FmBankScreen,
                              public WaveFinishScreen,
                              public PhonemeScreen {
 public:
  explicit ConsoleMessages(Console& console) : console_(console) {}
  ConsoleMessages(const ConsoleMessages&) = delete;
  ConsoleMessages& operator=(const ConsoleMessages&) = delete;
  ConsoleMessages(ConsoleMessages&&) = delete;
  ConsoleMessages& operator=(ConsoleMessages&&) = delete;
  virtual ~ConsoleMessages() = default;

  void showInvalidMidiFile() override;
  void showMultiTrackRefused() override;
  void showStartingTempo(float tempoBpm) override;
  void showBankRefused(const char* message) override;
  void showBankLoaded() override;
  void showFinishing() override;
  void showWaveCreated(const std::string& name) override;
  void showPhonemes(const std::string& list) override;

 private:
  Console& console_;
};

// The line a render ends with, naming its file: "Done! OUT.WAV created."
std::string renderClosingLine(const std::string& name);

// One line of a text screen (the version, the usage, the help), under the one before.
void showTextLine(Console& console, std::string_view line);
// The screen cleared in light grey on black, as the ends leave it.
void clearInLightGrey(Console& console);
// What a fatal error leaves on the screen.
void showFatalError(Console& console);

}  // namespace kelvoran
