// Reading the settings of a run (common/config.h) from BLASTER, KELVORAN.CFG and the command
// line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"

namespace kelvoran {

// The output mode named on the command line (-M), over the configuration file's.
void overrideOutputMode(Config& config, int number);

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
