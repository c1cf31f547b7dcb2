// The GNU-style options that come before the file name and the speech channel. Without any,
// a run is exactly what the two words alone make it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran {

// The words of the command line as the program received them (argv without the program's
// name), each whole: blanks and any bytes kept.
using Arguments = std::vector<std::string>;

struct Options {
  bool help = false;
  bool version = false;
  bool merge = false;        // -m: a format 1 or 2 file is merged into one track
  bool lyricEvents = false;  // -l: lyric meta events are the lyrics
  bool generalMidi = false;  // -g: controllers, pitch bend and SysEx act (General MIDI playback)
  bool clearSpeech = false;  // --clear-speech: spoken lyrics that can be understood in the mix
  std::optional<std::string> mode;           // -M: the output mode, over the configuration's
  std::optional<std::string> output;         // -o: render into this file instead of playing
  std::optional<std::string> bank;           // -b: the FM bank of this run
  std::optional<std::string> speechChannel;  // -s: as the second word
  bool recursive = false;  // -r: a folder's subfolders too
  bool loop = false;       // --loop: the list again and again
  bool shuffle = false;    // --shuffle: the list in random order
  bool wait = false;       // --wait: for another render in the same folder to end
  std::optional<std::string> jobs;  // -j: renders at once
  std::optional<std::string> oplCore;  // --opl-core: the FM chip's software model
  std::optional<std::string> chips;    // --chips: how many OPL3 chips the FM output has
  std::optional<std::string> loops;    // --loops: how many times a song's loop plays
  bool listen = false;               // --listen: play what arrives on a MIDI input
  std::optional<std::string> listenSource;  // its SOURCE; none for the sequencer's own port
  bool noDefaults = false;  // --no-defaults: the user's defaults file is not read
  Arguments words;    // the rest of the command line: the songs and the speech channel
  std::string error;  // why the options are wrong; empty when they are not
  std::string unknownWord;  // the word an unknown option was read from
};

// Separates the options from the words. Options end at the first word that does not begin
// with "-" (so "SONG -3" keeps its speech channel), at a lone "-" (the song on standard
// input), or at "--" (so "-- -dash.mid" names a file). An option's argument is the rest of its
// word or else the whole next word. --listen's SOURCE is optional: given as --listen=SOURCE,
// or as the next word unless that is an option (a lone "-", standard input, is a SOURCE).
Options parseOptions(const Arguments& arguments);

// Whether the long option ("--listen") takes an argument that may be left out.
bool takesOptionalArgument(std::string_view option);

// The number of OPL3 chips --chips asks for, 1-8; 1 without it; none for any other word.
std::optional<int> fmChipCount(const Options& options);

// How many times a song's loop plays: --loops N (1-9999); with --loop and no -o, until the
// song is stopped (-1); else 0, and the loop markers change nothing. None for a wrong N.
std::optional<int> loopPasses(const Options& options);
// A number written in 1 to `mostDigits` decimal digits and nothing else; none otherwise.
std::optional<int> decimalNumber(const std::string& text, std::size_t mostDigits);

// The option list that --help shows after the usage text, wrapped at word boundaries within
// 80 columns; -M lists the names of shell/mode_choice.h, and `defaultsPath` is where the
// user's defaults file is.
std::vector<std::string> optionHelpLines(const std::string& defaultsPath);

// A help line cut at blanks into lines of at most `width` columns, each further line indented
// to where the first one's description begins.
std::vector<std::string> wrappedHelpLine(const std::string& line, std::size_t width = 80);

}  // namespace kelvoran
