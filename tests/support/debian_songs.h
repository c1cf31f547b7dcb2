// The MIDI files of the Debian music packages that setup.sh installs (format 1, all of them).
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kelvoran::test {

inline std::vector<std::filesystem::path> debianSongs() {
  std::vector<std::filesystem::path> songs;
  for (const char* folder :
       {"/usr/share/planetblupi/music", "/usr/share/games/openttd/baseset/openmsx"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".mid") songs.push_back(entry.path());
    }
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

}  // namespace kelvoran::test
