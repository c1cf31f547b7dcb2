// Where the program finds its own files (KELVORAN.CFG, INSTDATA.FMI): the working directory
// first, as always, then the user's configuration directory, then the installed data
// directory, so an installed kelvoran plays from any directory, and last the program's own
// directory, where a build puts them. Songs are found the same way
// at the end: the installed demo songs answer to their bare names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvoran {

class Notices;
struct Config;
struct Environment;
struct Services;

// The user's own folder of kelvoran files: $XDG_CONFIG_HOME/kelvoran, else
// ~/.config/kelvoran; none when neither variable is set.
std::optional<std::filesystem::path> userConfigDirectory(const Environment& environment);

// The directories searched, in order: the working directory, $XDG_CONFIG_HOME/kelvoran
// (default ~/.config/kelvoran), the installed data directory and the program's directory.
std::vector<std::filesystem::path> dataDirectories(const Services& services);

// The first of those directories that holds the file. One in the working directory that
// another user owns (neither the user running nor root) could have been planted there: it is
// skipped, said in `notices` when given, and the search goes on.
std::optional<std::filesystem::path> findDataFile(const Services& services, const std::string& name,
                                                  Notices* notices = nullptr);

// The FM bank of this run: the file the run names (Config::bankFile, taken from the working
// directory when relative), else INSTDATA.FMI where findDataFile finds it.
std::optional<std::filesystem::path> fmBankPath(const Services& services, const Config& config,
                                                Notices* notices = nullptr);

// "NAME belongs to USER, not to you or root; skipped": why a planted input is not read.
std::string otherUsersInput(const std::filesystem::path& path, const std::string& owner, const std::string& instead);

// The path as typed when it exists; otherwise a file in its directory whose name differs only
// in letter case, as users of a case-insensitive system expect; otherwise the path as typed.
std::filesystem::path matchLetterCase(const std::filesystem::path& path);

// The MIDI file to open for a name from the command line: the name in the working directory
// (in any letter case); when no such file exists and the name is a bare file name, the
// installed demo song of that name (share/kelvoran/songs); otherwise the name as typed.
std::filesystem::path findSong(const Services& services, const std::string& name);

}  // namespace kelvoran
