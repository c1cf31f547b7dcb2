/*
 * Turns the words of the command line into the list of songs to play, and a song into the names
 * used for its render and in messages. A possible speech channel is split off first; then each
 * folder is replaced by its MIDI files, while other words pass through unchecked. Paths stay
 * relative to the work folder unless the word was absolute.
 */
#include "shell/song_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "platform/standard_input.h"

namespace kelvoran {
namespace {

bool endsWithIgnoringCase(const std::string& text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  // The size test above keeps this start from falling before the beginning of the text.
  return std::equal(ending.begin(), ending.end(),
                    text.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

bool isFolder(const std::filesystem::path& path) {
  // With an error code, a path that is missing or unreadable counts as no folder instead of
  // throwing.
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The folder's MIDI files, as paths that begin with the word that named it, in name order.
void addFolder(const std::string& word, const std::filesystem::path& workDir, bool recursive,
               std::vector<std::string>& songs) {
  const std::filesystem::path folder = workDir / word;
  std::vector<std::string> found;
  std::error_code error;
  const auto add = [&](const std::filesystem::directory_entry& entry) {
    std::error_code ignored;
    // is_regular_file follows links, so the second test is what lets in a link whose target is
    // missing.
    if (!entry.is_regular_file(ignored) && !entry.is_symlink(ignored)) return;
    const std::string name = entry.path().filename().string();
    if (!hasMidiExtension(name)) return;
    // For the word songs, the entry workDir/songs/a/b.mid becomes songs/a/b.mid.
    found.push_back(
        (std::filesystem::path(word) / entry.path().lexically_relative(folder)).string());
  };
  if (recursive) {
    // An error ends the walk without throwing, and the files found so far are kept.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      add(*it);
    }
  } else {
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      add(*it);
    }
  }
  // Directory iteration has no set order. Sorting each folder by itself leaves the folders in the
  // order they were named.
  std::sort(found.begin(), found.end());
  songs.insert(songs.end(), found.begin(), found.end());
}

}  // namespace

bool hasMidiExtension(const std::string& name) {
  static constexpr std::array<std::string_view, 3> extensions = {".mid", ".midi", ".kar"};
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view e) { return endsWithIgnoringCase(name, e); });
}

SongList listSongs(const Arguments& words, const std::filesystem::path& workDir, bool recursive) {
  SongList list;
  Arguments songWords = words;
  if (words.size() == 2) {
    std::error_code error;
    const bool names = std::filesystem::exists(workDir / words[1], error);
    // With song.mid 4, the 4 is the channel word unless a file or folder called 4 exists.
    if (!names && !hasMidiExtension(words[1]) && words[1] != standardInputWord) {
      list.channelWord = words[1];
      songWords.pop_back();
    }
  }
  for (const std::string& word : songWords) {
    if (isFolder(workDir / word)) {
      list.folders.push_back(word);
      addFolder(word, workDir, recursive, list.songs);
    } else {
      list.songs.push_back(word);
    }
  }
  return list;
}

std::string renderName(const std::string& song, const std::string& extension) {
  if (song == standardInputWord) return "stdin" + extension;
  // Drops the folder, so a/x.mid and b/x.mid both give x.wav; renderJobs refuses such a pair.
  return std::filesystem::path(song).filename().replace_extension(extension).string();
}

std::string songDisplayName(const std::string& song) {
  return song == standardInputWord ? standardInputName : song;
}

}  // namespace kelvoran
