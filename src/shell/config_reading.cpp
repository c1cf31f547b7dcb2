/*
 * Fills the Config of a run from three kinds of text: the BLASTER value, the configuration file
 * and the words of the command line. The file is read through one cursor, ConfigReader, where each
 * call starts at the place the last one stopped, so the order of calls in parseConfigText is the
 * order of the fields in the file. Missing or malformed fields end in fatal, while
 * parseCommandWords reports a wrong number of words to its caller.
 */
#include "shell/config_reading.h"

#include <cctype>
#include <cstdlib>

#include "common/program_end.h"
#include "common/rounding.h"
#include "shell/mode_choice.h"

namespace kelvoran {
namespace {

// The -1 for any other character is what stops the digit loop in blasterField.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value after the last occurrence of the letter: up to three hex digits, 0 for none.
std::optional<std::int16_t> blasterField(const std::string& value, char letter) {
  std::optional<std::int16_t> result;
  // The scan goes on after a match, so a later one overwrites the result: "A220 A240" gives 0x240.
  // No match at all leaves it empty, which differs from a letter without digits.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != letter) continue;
    int number = 0;
    // Three digits keep the number at 0xFFF or less, so the cast to 16 bits loses nothing. "A2205"
    // runs 2, 0x22, 0x220 and leaves the 5 unread.
    for (std::size_t k = i + 1; k <= i + 3 && k < value.size() && hexDigit(value[k]) >= 0; ++k) {
      number = number * 16 + hexDigit(value[k]);
    }
    result = static_cast<std::int16_t>(number);
  }
  return result;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the text of KELVORAN.CFG field by field, as the original's file input did.
struct ConfigReader {
  std::string_view text;
  std::size_t pos = 0;
  int line = 1;

  bool atLineEnd() const { return pos < text.size() && (text[pos] == '\n' || text[pos] == '\r'); }

  void skipLineEnd() {
    // A CR LF pair counts as one line end, which keeps the line number right for both kinds of
    // file.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++line;
  }

  // One numeric field: leading blanks and empty lines skipped, then up to a comma or line end.
  double number(const char* what) {
    while (pos < text.size() && (isBlank(text[pos]) || atLineEnd())) {
      if (atLineEnd()) {
        skipLineEnd();
      } else {
        ++pos;
      }
    }
    if (pos >= text.size()) fatal(std::string(configFileName) + ": " + what + " is missing");
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ',' && !atLineEnd()) ++pos;
    std::string field(text.substr(start, pos - start));
    while (!field.empty() && isBlank(field.back())) field.pop_back();
    // Only a comma is consumed. A line end stays for the next call: nextWholeLine passes over one
    // line end, and would miss the path line if this one were already gone.
    if (pos < text.size() && text[pos] == ',') ++pos;
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    // strtod must have used the whole field, so "5x" is refused. An empty field, as between two
    // commas, needs its own test because there strtod also stops at the terminator.
    if (field.empty() || *end != '\0') {
      fatal(std::string(configFileName) + " line " + std::to_string(line) + ": " + what +
            " is not a number: \"" + field + "\"");
    }
    return value;
  }

  // The rest of the current line is passed over; the next whole line is the text.
  std::string nextWholeLine(const char* what) {
    while (pos < text.size() && !atLineEnd()) ++pos;
    if (pos >= text.size()) fatal(std::string(configFileName) + ": " + what + " is missing");
    skipLineEnd();
    const std::size_t start = pos;
    while (pos < text.size() && !atLineEnd()) ++pos;
    // Text that stops right after the line end has no path line. A blank line that has its own
    // line end is accepted and gives an empty string.
    if (start >= text.size()) fatal(std::string(configFileName) + ": " + what + " is missing");
    return std::string(text.substr(start, pos - start));
  }
};

}  // namespace

void parseBlaster(Config& config, const std::optional<std::string>& blaster) {
  if (blaster && !blaster->empty()) {
    if (auto card = blasterField(*blaster, 'A')) config.cardBasePort = *card;
    if (auto mpu = blasterField(*blaster, 'P')) config.mpuPort = *mpu;
  }
  // The defaults apply without a BLASTER value too, and replace the 0 that a letter without digits
  // gives. A card port of 0x220 is kept, while 0x260 is over the limit and becomes 0x380.
  if (config.mpuPort == 0) config.mpuPort = 0x330;
  if (config.cardBasePort > 0x240 || config.cardBasePort == 0) config.cardBasePort = 0x380;
  config.drumChannel = 10;
}

void overrideOutputMode(Config& config, int number) {
  config.outputMode = outputModeFromNumber(toInt16(number, "the output mode"));
}

void parseConfigText(Config& config, std::string_view text) {
  ConfigReader reader{text};
  config.outputMode = outputModeFromNumber(
      toInt16(reader.number("the output mode"), std::string(configFileName) + ": the output mode"));
  config.speechEnabled = toInt16(reader.number("the speech switch"),
                                 std::string(configFileName) + ": the speech switch");
  config.pcmLevelBase = toInt16(reader.number("the PCM level"),
                                std::string(configFileName) + ": the PCM level");
  config.speechDataPath = reader.nextWholeLine("the speech data path (line 4)");
}

// Gathers the longest decimal number at the start and hands only that to strtod, so forms strtod
// would also take, such as "0x10" or "inf", read as 0 here. "3abc" gives 3.
double leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      number += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0.0;
  // The exponent joins the number only once a digit is found in it, so "12e" and "12e+" both read
  // as 12.
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t k = i + 1;
    std::string exponent = "e";
    if (text[k] == '+' || text[k] == '-') exponent += text[k++];
    if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
        exponent += text[k++];
      }
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

void setSpeechChannel(Config& config, const std::string& word) {
  config.speechChannel = toInt16(leadingNumber(word), "the speech channel");
  config.speechChannelWord = word;
}

CommandWords parseCommandWords(Config& config, const std::vector<std::string>& words) {
  // Both counts are checked before anything is stored, so Empty and TooMany leave the Config as it
  // was.
  if (words.empty()) return CommandWords::Empty;
  if (words.size() > 2) return CommandWords::TooMany;
  config.midiFileName = words[0];
  if (words.size() == 2) setSpeechChannel(config, words[1]);
  return CommandWords::Read;
}

}  // namespace kelvoran
