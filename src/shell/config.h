// The settings of one run, gathered once at start-up from BLASTER, KELVORAN.CFG and the
// command line, and only read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/output_modes.h"

namespace kelvoran {

struct Config {
  OutputMode outputMode = OutputMode::None;
  std::int16_t speechEnabled = 0;  // speech only when exactly 1
  std::int16_t pcmLevelBase = 0;
  std::string speechDataPath;
  std::int16_t cardBasePort = 0;
  std::int16_t mpuPort = 0;
  std::int16_t drumChannel = 0;    // one-based: always 10
  std::int16_t speechChannel = 0;  // one-based MIDI channel, 0 for none
  std::optional<std::string> speechChannelWord;  // as given (second word or -s), if at all
  std::string midiFileName;
  // The FM bank file named for this run (KELVORAN_BANK), used in place of the search for
  // INSTDATA.FMI.
  std::optional<std::string> bankFile;
  // From the options: a format 1 or 2 file is merged into one track; lyric events are the
  // lyrics; the song is rendered into this file instead of played.
  bool mergeTracks = false;
  bool lyricEvents = false;
  std::optional<std::string> outputFile;
  // From -g: channel volume, expression, pan, sustain and pitch bend act, and the MPU-401
  // passes every channel message and SysEx on. Off, none of them has any effect.
  bool generalMidi = false;
};

// The output mode named on the command line (-M), over the configuration file's.
void overrideOutputMode(Config& config, int number);

// The channel index (0-15) of the drum channel, MIDI channel 10: `drumChannel` - 1.
inline constexpr int drumChannelIndex = 9;

// The configuration file's name, in the working directory.
inline constexpr const char* configFileName = "KELVORAN.CFG";

// Ports from the BLASTER value ("A220 I5 D1 H5 P330 T6"): letter A the card, letter P the
// MPU-401, each followed by up to three hexadecimal digits; then the defaults.
void parseBlaster(Config& config, const std::optional<std::string>& blaster);

// The configuration file's content: three numbers, each ending at a comma or a line end,
// then the whole next line as the speech data path. A missing or bad field is fatal.
void parseConfigText(Config& config, std::string_view text);

// The file name and the optional speech channel from the words after the options.
enum class CommandWords { Read, Empty, TooMany };
CommandWords parseCommandWords(Config& config, const std::vector<std::string>& words);

// The speech channel from its word: the number it begins with (0 for none), the word kept for
// what is said about it.
void setSpeechChannel(Config& config, const std::string& word);

// A number as the start of a text reads: leading blanks skipped, 0 when no number begins it.
double leadingNumber(std::string_view text);

}  // namespace kelvoran
