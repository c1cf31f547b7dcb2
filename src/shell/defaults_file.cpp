#include "shell/defaults_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/program_end.h"
#include "platform/byte_file.h"
#include "platform/environment.h"
#include "shell/data_files.h"

namespace kelvoran {
namespace {

constexpr const char* blanks = " \t\r";

std::string trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// The words of one line: the option, then its argument (which may hold blanks) if any.
Arguments lineWords(const std::string& line) {
  const std::size_t blank = line.find_first_of(blanks);
  if (blank == std::string::npos) return {line};
  return {line.substr(0, blank), line.substr(line.find_first_not_of(blanks, blank))};
}

// The line's long option and its argument as one word, so that the option takes nothing of
// what follows the line: "--listen jack" is --listen=jack, and a lone --listen, whose SOURCE
// may be left out, is --listen= (the sequencer port) rather than the option that would take the
// command line's first word.
Arguments boundWords(const Arguments& words) {
  const std::string& option = words[0];
  if (option.rfind("--", 0) != 0 || option.find('=') != std::string::npos) return words;
  if (words.size() == 2) return {option + "=" + words[1]};
  if (takesOptionalArgument(option)) return {option + "="};
  return words;
}

// Why the line is not one option the file may hold; empty when it is.
std::string lineProblem(const Arguments& words) {
  if (words[0].empty() || words[0][0] != '-' || words[0] == "--") return "not an option: " + words[0];
  const Options options = parseOptions(words);
  if (!options.error.empty()) return options.error;
  if (!options.words.empty()) return "one option a line, not " + options.words[0];
  if (options.help || options.version || options.noDefaults) {
    return words[0] + " is for the command line";
  }
  return "";
}

}  // namespace

std::optional<std::filesystem::path> defaultsFilePath(const Environment& environment) {
  const std::optional<std::filesystem::path> folder = userConfigDirectory(environment);
  if (!folder) return std::nullopt;
  return *folder / "defaults";
}

std::string shownDefaultsPath(const Environment& environment) {
  const auto path = defaultsFilePath(environment);
  if (!path) return "~/.config/kelvoran/defaults";
  std::string shown = path->string();
  const auto home = environment.get("HOME");
  if (home && !home->empty() && *home != "/" && shown.rfind(*home + "/", 0) == 0) {
    shown = "~" + shown.substr(home->size());
  }
  return shown;
}

Defaults parseDefaults(const std::string& text, const std::string& shownPath) {
  Defaults defaults;
  std::size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const Arguments words = lineWords(line);
    if (const std::string problem = lineProblem(words); !problem.empty()) {
      std::string report = shownPath + ":" + std::to_string(number) + ": ";
      report += problem;
      report += "; the line is left out";
      defaults.problems.push_back(std::move(report));
      continue;
    }
    const Arguments bound = boundWords(words);
    defaults.words.insert(defaults.words.end(), bound.begin(), bound.end());
  }
  return defaults;
}

Arguments withDefaults(const Arguments& commandLine, const Environment& environment,
                       std::vector<std::string>& problems) {
  if (parseOptions(commandLine).noDefaults) return commandLine;
  const auto path = defaultsFilePath(environment);
  std::error_code error;
  if (!path || !std::filesystem::exists(*path, error)) return commandLine;
  const std::string shown = shownDefaultsPath(environment);
  std::optional<std::string> text;
  try {
    if (!std::filesystem::is_regular_file(*path, error)) errno = EISDIR;
    else text = readWholeFile(*path, configFileLimit);
    if (!text) throw FatalError("cannot read " + shown + ": " + std::strerror(errno));
  } catch (const FatalError& problem) {
    problems.push_back(std::string(problem.what()) + "; no defaults taken");
    return commandLine;
  }
  Defaults defaults = parseDefaults(*text, shown);
  problems.insert(problems.end(), defaults.problems.begin(), defaults.problems.end());
  defaults.words.insert(defaults.words.end(), commandLine.begin(), commandLine.end());
  return defaults.words;
}

}  // namespace kelvoran
