// The songs a command line names: every word is a song, a folder stands for the MIDI files in
// it, and only a second of exactly two words that names nothing may be the speech channel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/options.h"

namespace kelvoran {

struct SongList {
  std::vector<std::string> songs;          // in the order given, folders expanded
  std::optional<std::string> channelWord;  // the speech channel, as the second word gave it
  std::vector<std::string> folders;        // the words that named a folder
};

// Whether a name ends in .mid, .midi or .kar, in any letter case.
bool hasMidiExtension(const std::string& name);

// The songs and the speech channel of the words after the options, read against the files in
// `workDir`: with exactly two words, the second is the speech channel when it names no file
// or folder there, is not "-" and does not end in a MIDI extension; otherwise every word is
// a song. A
// folder gives its MIDI files in name order, its subfolders' too when `recursive`.
SongList listSongs(const Arguments& words, const std::filesystem::path& workDir, bool recursive);

// The name a render of the song takes in an output folder: its file name with the extension
// replaced ("a.mid" -> "a.wav"; "-", standard input, -> "stdin.wav").
std::string renderName(const std::string& song, const std::string& extension);

// How messages name the song of a word: as given, or "(stdin)" for "-".
std::string songDisplayName(const std::string& song);

}  // namespace kelvoran
