/*
 * Decides which path a data file or song is taken from, without opening it. findDataFile walks the
 * ordered list from dataDirectories and returns the first acceptable hit, and fmBankPath falls
 * back on it when the run names no bank. Songs go through matchLetterCase instead, first for the
 * typed name and then for the installed songs. Existence is asked with an error_code, so a
 * directory that can't be examined counts as not holding the file rather than throwing.
 */
#include "shell/data_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/config.h"
#include "common/notices.h"
#include "devices/fm_bank.h"
#include "platform/file_owner.h"
#include "platform/services.h"

namespace kelvoran {
namespace {

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::filesystem::path> userConfigDirectory(const Environment& environment) {
  // A variable that is set but empty counts as unset, so the search moves on to HOME.
  if (const auto config = environment.get("XDG_CONFIG_HOME"); config && !config->empty()) {
    return std::filesystem::path(*config) / "kelvoran";
  }
  if (const auto home = environment.get("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config" / "kelvoran";
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> dataDirectories(const Services& services) {
  std::vector<std::filesystem::path> directories = {services.workDir};
  if (const auto user = userConfigDirectory(*services.environment)) directories.push_back(*user);
  // An empty directory is left out, since joining a name to it would give a path relative to the
  // current directory.
  if (!services.installedDataDir.empty()) {
    directories.push_back(services.installedDataDir);
  }
  if (!services.programDir.empty()) directories.push_back(services.programDir);
  return directories;
}

std::string otherUsersInput(const std::filesystem::path& path, const std::string& owner, const std::string& instead) {
  return path.string() + " belongs to " + owner + ", not to you or root; " + instead;
}

std::optional<std::filesystem::path> findDataFile(const Services& services, const std::string& name,
                                                  Notices* notices) {
  for (const auto& directory : dataDirectories(services)) {
    std::error_code error;
    const std::filesystem::path path = directory / name;
    if (!std::filesystem::exists(path, error)) continue;
    // The test is on the path, not on the place in the list, so a later directory equal to workDir
    // gets the same ownership check.
    if (directory == services.workDir) {
      if (const auto owner = otherUsersNode(path)) {
        if (notices != nullptr) notices->say(otherUsersInput(path, *owner, "skipped"));
        continue;
      }
    }
    return path;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> fmBankPath(const Services& services, const Config& config,
                                                Notices* notices) {
  // A named bank is returned whether or not it exists. Joining an absolute path to workDir yields
  // that absolute path alone.
  if (config.bankFile) return services.workDir / *config.bankFile;
  return findDataFile(services, fmBankFileName, notices);
}

std::filesystem::path matchLetterCase(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path;
  // A bare name has no parent to list, so "." is listed, and the match is returned bare as well.
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  const std::string wanted = path.filename().string();
  // A directory that can't be opened or read further ends the loop, and the typed path is
  // returned. Entries come in no set order, so if two names differ from the typed one only in
  // case, either may be chosen.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (sameIgnoringCase(entry->path().filename().string(), wanted)) {
      return path.has_parent_path() ? path.parent_path() / entry->path().filename()
                                    : entry->path().filename();
    }
  }
  return path;
}

std::filesystem::path findSong(const Services& services, const std::string& name) {
  std::filesystem::path typed = matchLetterCase(workFile(services, name));
  std::error_code error;
  if (std::filesystem::exists(typed, error)) return typed;
  const std::filesystem::path bare(name);
  const auto& installed = services.installedDataDir;
  // Only a bare name may mean an installed song; "x/a.mid" stays with the typed path.
  if (installed.empty() || bare.has_parent_path()) return typed;
  const std::filesystem::path song = matchLetterCase(installed / "songs" / bare);
  return std::filesystem::exists(song, error) ? song : typed;
}

}  // namespace kelvoran
