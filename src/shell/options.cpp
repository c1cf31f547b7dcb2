/*
 * Reads the command line's options into an Options value, driven by one table, and builds the help
 * text for them. parseOptions finds each option's row in specs and writes through the row's member
 * pointer, so only --listen needs a branch of its own. Arguments are stored as plain text;
 * fmChipCount and loopPasses turn theirs into numbers later and return none for text they refuse.
 * The help lines are written apart from the table, so a new option needs both a row and a help
 * text.
 */
#include "shell/options.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "shell/mode_choice.h"

namespace kelvoran {
namespace {

// Exactly one of the two member pointers is set in each row. parseOptions relies on this: it takes
// a null argument to mean that flag can be written through.
struct OptionSpec {
  char shortName;  // '\0': long form only
  const char* longName;
  std::optional<std::string> Options::*argument;  // nullptr: a flag
  bool Options::*flag;
};

// The lookups return the first match, so names must stay unique; otherwise the order of rows is
// free.
const auto specs = std::to_array<OptionSpec>({
    {'h', "help", nullptr, &Options::help},
    {'\0', "version", nullptr, &Options::version},
    {'m', "merge", nullptr, &Options::merge},
    {'l', "lyric-events", nullptr, &Options::lyricEvents},
    {'g', "gm", nullptr, &Options::generalMidi},
    {'\0', "clear-speech", nullptr, &Options::clearSpeech},
    {'M', "mode", &Options::mode, nullptr},
    {'o', "output", &Options::output, nullptr},
    {'b', "bank", &Options::bank, nullptr},
    {'s', "speech-channel", &Options::speechChannel, nullptr},
    {'r', "recursive", nullptr, &Options::recursive},
    {'\0', "loop", nullptr, &Options::loop},
    {'\0', "shuffle", nullptr, &Options::shuffle},
    {'\0', "wait", nullptr, &Options::wait},
    {'j', "jobs", &Options::jobs, nullptr},
    {'\0', "opl-core", &Options::oplCore, nullptr},
    {'\0', "chips", &Options::chips, nullptr},
    {'\0', "loops", &Options::loops, nullptr},
    {'\0', "listen", nullptr, &Options::listen},
    {'\0', "no-defaults", nullptr, &Options::noDefaults},
});

// Where an option's description begins on its help line.
constexpr std::size_t helpDescriptionColumn = 29;

const OptionSpec* byShortName(char name) {
  for (const auto& spec : specs) {
    // Long-only rows all share '\0' as their short name, so that value must not match as if it
    // were a letter.
    if (spec.shortName != '\0' && spec.shortName == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* byLongName(std::string_view name) {
  for (const auto& spec : specs) {
    // Only the full name matches; a shortened one such as "--verb" is unknown.
    if (name == spec.longName) return &spec;
  }
  return nullptr;
}

}  // namespace

bool takesOptionalArgument(std::string_view option) {
  if (option.substr(0, 2) != "--") return false;
  const OptionSpec* spec = byLongName(option.substr(2));
  // The flag pointer identifies the row. "--listen=jack" gives false, since the whole text after
  // the dashes is looked up.
  return spec != nullptr && spec->flag == &Options::listen;
}

std::optional<int> fmChipCount(const Options& options) {
  if (!options.chips) return 1;
  const std::string& text = *options.chips;
  // Exactly one character is accepted, so "08" and "+4" are refused, while "8" gives '8' - '0' =
  // 8.
  if (text.size() != 1 || text[0] < '1' || text[0] > '8') return std::nullopt;
  return text[0] - '0';
}

std::vector<std::string> wrappedHelpLine(const std::string& line, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = line;
  // Half the width limits the indent, so a narrow line keeps room for text: width 80 indents by
  // 29, width 40 by 20.
  const std::string indent(std::min(helpDescriptionColumn, width / 2), ' ');
  while (rest.size() > width) {
    // The search includes index `width` itself: a blank at index 80 leaves a line of exactly 80
    // characters before it.
    std::size_t cut = rest.rfind(' ', width);
    // A blank inside the indent must not be chosen: the indent would be replaced by itself and the
    // loop would never end.
    if (cut == std::string::npos || cut <= indent.size()) cut = width;  // one word too long
    lines.push_back(rest.substr(0, rest.find_last_not_of(' ', cut) + 1));
    const std::size_t next = rest.find_first_not_of(' ', cut);
    // Only blanks were left after the cut, so no further line is due.
    if (next == std::string::npos) {
      rest.clear();
    } else {
      rest.replace(0, next, indent);  // the next line, indented
    }
  }
  // An empty input line still gives one empty line.
  if (!rest.empty() || lines.empty()) lines.push_back(rest);
  return lines;
}

std::optional<int> loopPasses(const Options& options) {
  // Without --loops, --loop repeats endlessly only when playing; a render into a file would never
  // finish, so -o turns the -1 into 0. When --loops is given, its number decides whether or not
  // --loop is there too.
  if (!options.loops) return options.loop && !options.output ? -1 : 0;
  const std::string& text = *options.loops;
  // Refuses "0" as well as leading zeros such as "007"; four digits then limit the number to 9999.
  if (!text.empty() && text[0] == '0') return std::nullopt;
  return decimalNumber(text, 4);
}

// Leading zeros are accepted here, so "04" is 4. Callers must keep mostDigits small enough for an
// int, since std::stoi throws on a larger number.
std::optional<int> decimalNumber(const std::string& text, std::size_t mostDigits) {
  if (text.empty() || text.size() > mostDigits ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  return std::stoi(text);
}

std::vector<std::string> optionHelpLines(const std::string& defaultsPath) {
  // The usage text and these fill the 25 rows of the screen but one, so that nothing scrolls.
  const std::vector<std::string> lines = {
      "Options (before the FILEs; n: the next of several; -h, --help, --version):",
      "    -m, --merge              play a format 1 or 2 file merged into one track",
      "    -l, --lyric-events       take the lyric events (05h) as the lyrics",
      "    -g, --gm                 General MIDI playback",
      "    -M, --mode MODE          output: " + modeNames() + " or a number",
      "    -o, --output FILE        render into FILE instead of playing (DIR/: a list)",
      "    -b, --bank FILE          the FM bank file of this run",
      "    -s, --speech-channel N   the TTS channel; --clear-speech: TTS over the music",
      "    -r, --recursive, -j, --jobs N  subfolders too; N renders at once (all cores)",
      "        --loop, --loops N, --shuffle  the list or a loop again (N); shuffled",
      "        --chips N, --opl-core CORE  FM: N chips (1-8); nuked (exact) or dosbox",
      "        --listen [SOURCE]    play what arrives: sequencer, ADDRESS, jack, PATH",
      "        --no-defaults        skip the options in " + defaultsPath,
  };
  // The 11 usage lines and the 13 above make 24 rows while none wraps; a long defaultsPath can add
  // more.
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    for (std::string& part : wrappedHelpLine(line)) wrapped.push_back(std::move(part));
  }
  return wrapped;
}

Options parseOptions(const Arguments& arguments) {
  Options options;
  const Arguments& words = arguments;
  std::size_t i = 0;
  auto takeArgument = [&](const OptionSpec& spec, std::string_view attached,
                          const std::string& shown) {
    // An empty `attached` means nothing followed in the same word, so the next word is taken
    // whole, even one that begins with "-". Moving i here keeps the main loop from reading that
    // word again as an option.
    if (!attached.empty()) {
      options.*spec.argument = std::string(attached);
    } else if (i + 1 < words.size()) {
      options.*spec.argument = words[++i];
    } else {
      options.error = "option " + shown + " needs an argument";
    }
  };
  // The first mistake ends the loop, so a later one never replaces its message.
  for (; i < words.size() && options.error.empty(); ++i) {
    const std::string_view word = words[i];
    // A lone "-" is the song on standard input, a word like any other.
    if (word.empty() || word[0] != '-' || word.size() == 1) break;
    if (word == "--") {
      ++i;
      break;
    }
    if (word[1] == '-') {
      const std::string_view body = word.substr(2);
      const std::size_t equals = body.find('=');
      // Without "=", `equals` is npos and substr yields the whole body.
      const OptionSpec* spec = byLongName(body.substr(0, equals));
      const std::string shown = "--" + std::string(body.substr(0, equals));
      if (spec == nullptr) {
        options.error = "unknown option " + shown;
        // The whole word is kept, not just the option's name, so that the caller can check whether
        // it is really a file name.
        options.unknownWord = word;
      } else if (spec->flag == &Options::listen) {
        options.listen = true;
        if (equals != std::string_view::npos) {
          options.listenSource = std::string(body.substr(equals + 1));
        } else if (i + 1 < words.size() && (words[i + 1] == "-" || words[i + 1].rfind('-', 0) != 0)) {
          options.listenSource = words[++i];
        }
      } else if (spec->argument == nullptr) {
        if (equals != std::string_view::npos) {
          options.error = "option " + shown + " takes no argument";
        } else {
          options.*spec->flag = true;
        }
      } else if (equals != std::string_view::npos) {
        // "--output=" is an error here; it does not fall back to the next word.
        if (equals + 1 == body.size()) {
          options.error = "option " + shown + " needs an argument";
        } else {
          options.*spec->argument = std::string(body.substr(equals + 1));
        }
      } else {
        takeArgument(*spec, "", shown);
      }
      continue;
    }
    // Short options may be grouped (-ml); one that takes an argument takes the rest of the
    // word or else the next word.
    for (std::size_t k = 1; k < word.size(); ++k) {
      const OptionSpec* spec = byShortName(word[k]);
      const std::string shown = "-" + std::string(1, word[k]);
      if (spec == nullptr) {
        options.error = "unknown option " + shown;
        options.unknownWord = word;
        break;
      }
      if (spec->argument != nullptr) {
        // In "-mo x.wav", m is set first, then o finds nothing after it in the word and takes
        // "x.wav". The break is needed because any remaining letters belong to the argument.
        takeArgument(*spec, word.substr(k + 1), shown);
        break;
      }
      options.*spec->flag = true;
    }
  }
  // After a mistake `words` stays empty, so callers must look at `error` first.
  if (!options.error.empty()) return options;
  // i now stands at the first word not used: for "-o x.wav a.mid 4" it is 2, leaving "a.mid" and
  // "4".
  options.words.assign(words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())),
                       words.end());
  return options;
}

}  // namespace kelvoran
