// The MIDI files of the Debian music packages that setup.sh installs (format 1, all of them).
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kelvoran::test {

// Under the sanitizers a render takes many times as long: tests that render every Debian song
// take every fifth there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int sanitizedSongStride = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int sanitizedSongStride = 5;
#else
inline constexpr int sanitizedSongStride = 1;
#endif
#else
inline constexpr int sanitizedSongStride = 1;
#endif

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
