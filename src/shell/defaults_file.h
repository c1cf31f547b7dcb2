// The user's own defaults: options, one a line, in $XDG_CONFIG_HOME/kelvoran/defaults (default
// ~/.config/kelvoran/defaults), read before the command line as if typed first. --no-defaults
// on the command line leaves the file unread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/options.h"

namespace kelvoran {

struct Environment;

// The defaults file's place, whether or not it exists; none without XDG_CONFIG_HOME and HOME.
std::optional<std::filesystem::path> defaultsFilePath(const Environment& environment);

// The place as a user would write it: with ~ for the home folder.
std::string shownDefaultsPath(const Environment& environment);

// The options of the file's text: each line that is not empty or a # comment is one option,
// with its argument after a blank ("-M wave", "--mode=wave"). A line that is not one valid
// option is left out, and said ("FILE:3: unknown option --mrege; the line is left out").
struct Defaults {
  Arguments words;
  std::vector<std::string> problems;
};
Defaults parseDefaults(const std::string& text, const std::string& shownPath);

// The words the run takes: the defaults file's options, then the command line's; the command
// line alone when it says --no-defaults or there is no file. What was wrong in the file is
// added to `problems`.
Arguments withDefaults(const Arguments& commandLine, const Environment& environment,
                       std::vector<std::string>& problems);

}  // namespace kelvoran
