// The user's defaults file: its options come first, as if typed, unless --no-defaults; a bad
// line is said by number and left out. And the refusal of a format-1 song says how to play it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/defaults_file.h"
#include "shell/shell_quote.h"
#include "support/debian_songs.h"
#include "support/fakes.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::runKelvoran;

TEST(DefaultsFile, EachLineIsOneOptionAndABadLineIsSaidByNumber) {
  struct Case {
    const char* text;
    Arguments words;
    // Messages expected for the lines left out, in file order; the good lines around them still
    // give their words.
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"--merge\n", {"--merge"}, {}},
      {"# mine\n\n   -M wave  \r\n--gm", {"-M", "wave", "--gm"}, {}},
      {"--mode=fm\n-ml\n-o my renders/\n", {"--mode=fm", "-ml", "-o", "my renders/"}, {}},
      {"--mrege\n--merge\n", {"--merge"}, {"F:1: unknown option --mrege; the line is left out"}},
      {"-M\n", {}, {"F:1: option -M needs an argument; the line is left out"}},
      {"\n\nsong.mid\n", {}, {"F:3: not an option: song.mid; the line is left out"}},
      {"--merge song.mid\n", {}, {"F:1: one option a line, not song.mid; the line is left out"}},
      // A long option's argument after a blank is bound to it, as is a lone --listen's
      // absent SOURCE, so that nothing after the line is taken for it.
      {"--listen jack\n--output my renders/\n", {"--listen=jack", "--output=my renders/"}, {}},
      {"--listen\n", {"--listen="}, {}},
      {"--help\n--no-defaults\n",
       {},
       {"F:1: --help is for the command line; the line is left out",
        "F:2: --no-defaults is for the command line; the line is left out"}},
  };
  for (const Case& c : cases) {
    const Defaults defaults = parseDefaults(c.text, "F");
    EXPECT_EQ(defaults.words, c.words) << c.text;
    EXPECT_EQ(defaults.problems, c.problems) << c.text;
  }
}

// A defaults line acts as the option typed alone: --listen jack listens on JACK whatever the
// command line holds, and a lone --listen leaves the command line's first word a song.
TEST(DefaultsFile, AnOptionalArgumentIsTheLinesOwn) {
  // Each row goes through withDefaults and then parseOptions, because only the joined word list
  // can show whether a defaults line took a word from the command line.
  struct Case {
    const char* defaults;
    Arguments commandLine;
    // An empty source means --listen was given without one, which differs from no value at all. In
    // the last row the defaults give "" and the command line's 14:0, coming later, replaces it.
    std::optional<std::string> source;
    Arguments songs;
  };
  const Case cases[] = {
      {"--listen jack\n", {}, "jack", {}},
      {"--listen jack\n", {"-g"}, "jack", {}},
      {"--listen=jack\n", {"song.mid"}, "jack", {"song.mid"}},
      {"--listen\n", {"song.mid"}, "", {"song.mid"}},
      {"--listen\n", {"--listen", "14:0"}, "14:0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaults);
    test::TempDir dir;
    dir.write("xdg/kelvoran/defaults", c.defaults);
    test::MapEnvironment environment;
    environment.variables["XDG_CONFIG_HOME"] = (dir.path() / "xdg").string();
    std::vector<std::string> problems;
    const Options options = parseOptions(withDefaults(c.commandLine, environment, problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(options.error, "");
    EXPECT_TRUE(options.listen);
    EXPECT_EQ(options.listenSource, c.source);
    EXPECT_EQ(options.words, c.songs);
  }
}

// Follows one environment through its states: a file under XDG_CONFIG_HOME, --no-defaults, no file
// at all, a file under ~/.config, and last something there that cannot be read.
TEST(DefaultsFile, ComesBeforeTheCommandLineFromTheUsersConfigurationFolder) {
  test::TempDir dir;
  dir.write("xdg/kelvoran/defaults", "--merge\n-x\n");
  test::MapEnvironment environment;
  environment.variables["HOME"] = dir.path().string();
  environment.variables["XDG_CONFIG_HOME"] = (dir.path() / "xdg").string();
  std::vector<std::string> problems;
  EXPECT_EQ(withDefaults({"-g", "a.mid"}, environment, problems), (Arguments{"--merge", "-g", "a.mid"}));
  // HOME is the temporary folder itself, so the path in the message is shortened to start with ~.
  // The bad second line does not cost the first line its --merge.
  EXPECT_EQ(problems, (std::vector<std::string>{"~/xdg/kelvoran/defaults:2: unknown option -x; the line is left out"}));
  // The list still holds the message about -x, so it is emptied before the next call is judged by
  // it.
  problems.clear();
  // --no-defaults stays in the word list; only the file's options are missing.
  EXPECT_EQ(withDefaults({"--no-defaults", "a.mid"}, environment, problems), (Arguments{"--no-defaults", "a.mid"}));
  EXPECT_TRUE(problems.empty());

  environment.variables.erase("XDG_CONFIG_HOME");
  EXPECT_EQ(withDefaults({"a.mid"}, environment, problems), (Arguments{"a.mid"}));  // no ~/.config file
  dir.write(".config/kelvoran/defaults", "-l\n");
  EXPECT_EQ(withDefaults({"a.mid"}, environment, problems), (Arguments{"-l", "a.mid"}));
  EXPECT_EQ(shownDefaultsPath(environment), "~/.config/kelvoran/defaults");
  fs::remove(dir.path() / ".config/kelvoran/defaults");
  // A directory of that name exists but cannot be read as a file, even by root, whom file
  // permissions would not stop. The plain file has to be removed first, or the directory could not
  // be created.
  fs::create_directory(dir.path() / ".config/kelvoran/defaults");
  EXPECT_EQ(withDefaults({"a.mid"}, environment, problems), (Arguments{"a.mid"}));
  ASSERT_EQ(problems.size(), 1u);
  // Only the start of the message is compared; the reason after the colon is left open.
  EXPECT_NE(problems[0].find("cannot read ~/.config/kelvoran/defaults: "), std::string::npos) << problems[0];
}

// What bash's printf %q makes of the word, in a UTF-8 locale.
std::string bashQuoted(const test::TempDir& dir, const std::string& word) {
  // The word travels in a file, so it needs no quoting of its own on the command line built below.
  dir.write("word", word);
  // Command substitution strips trailing newlines. The x printed after the word protects them, and
  // ${w%x} takes it off again before printf %q sees the word.
  const std::string command = "cd '" + dir.path().string() +
                              "' && LC_ALL=C.UTF-8 bash -c 'w=$(cat word; printf x); printf %q \"${w%x}\"'";
  // The deleter closes the pipe on leaving the function. If popen fails the pointer is null, the
  // deleter is not called, the loop below does not run and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[256];
  std::size_t got = 0;
  while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
  return out;
}

TEST(ShellQuote, QuotesAsBashsPrintfQDoes) {
  // bash itself is the reference here, so without it there is nothing to compare with.
  if (std::system("bash -c true 2>/dev/null") != 0) GTEST_SKIP() << "no bash";
  test::TempDir dir;
  const char* const words[] = {
      "tttheme2.mid", "My Songs/open msx/tttheme2.mid", "it's \"x\".mid", "a$b`c`!(1)&;|<>.mid",
      "*?[x]{a,b}^.mid", "~user/a.mid", "a~b.mid", "x=~/a", "#1.mid", "a#1.mid", "-dash.mid",
      "\xc3\xbc \xe2\x80\x93 x.mid", "tab\there", "new\nline", "bell\a\x1b\x7f\x01.mid", "back\\slash",
      "", "plain-_./+@%:=.mid"};
  for (const std::string word : words) EXPECT_EQ(shellQuoted(word), bashQuoted(dir, word)) << word;
}

// A format-1 song of one track, as the merge takes it.
std::string formatOneSong(int note = 60) {
  test::MidiBuilder song;
  // Format 1 is what makes the program refuse the song without --merge, even though it has a
  // single track.
  song.formatLow = 1;
  song.program(0, 0, 0).noteOn(0, 0, note, 100).noteOff(96, 0, note).endOfTrack();
  const test::Bytes bytes = song.file();
  return {bytes.begin(), bytes.end()};
}

// A song whose channel volume only General MIDI playback hears.
std::string quietSong() {
  test::MidiBuilder song;
  // Controller 7 sets the volume to 20. By the curve that the General MIDI sound tests expect,
  // this is 40 log10(100 / 20), about 28 dB below a song without controllers, so a render with
  // --gm differs clearly from one without.
  song.at(0, {0xB0, 7, 20}).program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
  const test::Bytes bytes = song.file();
  return {bytes.begin(), bytes.end()};
}

// Each row runs the program twice in one folder, first with the options typed and no defaults
// file, then with the file present, and expects the same status, output and render.
TEST(DefaultsFile, MergeAndGmActAsTypedABadLineIsSkippedAndNoDefaultsLeavesThemOut) {
  struct Case {
    const char* defaults;
    const char* withFile;  // the command line, the defaults file present
    const char* typed;     // what it must equal, typed without a defaults file
    const char* saidOnStderr;
  };
  const Case cases[] = {
      {"--merge\n", "-o a.wav one.mid", "--merge -o a.wav one.mid", ""},
      {"# General MIDI\n--gm\n", "-o a.wav quiet.mid", "--gm -o a.wav quiet.mid", ""},
      {"--mrege\n--merge\n", "-o a.wav one.mid", "--merge -o a.wav one.mid",
       "kelvoran: ~/.config/kelvoran/defaults:1: unknown option --mrege; the line is left out\n"},
      {"--merge\n", "--no-defaults -o a.wav one.mid", "-o a.wav one.mid", ""},
      {"--gm\n", "--no-defaults -o a.wav quiet.mid", "-o a.wav quiet.mid", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.defaults) + c.withFile);
    test::TempDir dir;
    // Mode 4 is wave-file output, with speech off.
    dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
    dir.write("one.mid", formatOneSong());
    dir.write("quiet.mid", quietSong());
    // This run must come before the defaults file is written, or it would read the file too and
    // the comparison would prove nothing.
    const Outcome typed = runKelvoran(dir, c.typed);
    const std::string typedRender = dir.exists("a.wav") ? dir.read("a.wav") : "";
    // The first render is kept in memory and its file removed, so that a second run which writes
    // nothing cannot pass with the old file. When both runs are refused, both sides are the empty
    // string.
    fs::remove(dir.path() / "a.wav");
    dir.write(".config/kelvoran/defaults", c.defaults);
    const Outcome withFile = runKelvoran(dir, c.withFile);
    EXPECT_EQ(withFile.status, typed.status) << withFile.err;
    EXPECT_EQ(withFile.out, typed.out);
    // Looks for the text within stderr because other messages may stand there, such as the refusal
    // of one.mid under --no-defaults. An empty text is found at once, so those rows ask nothing of
    // stderr.
    EXPECT_NE(withFile.err.find(c.saidOnStderr), std::string::npos) << withFile.err;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole wave files.
    EXPECT_TRUE((dir.exists("a.wav") ? dir.read("a.wav") : "") == typedRender);
  }
  // --gm is heard: the two renders of the quiet song differ.
  test::TempDir dir;
  // The rows above only show that two runs agree, which they would also do if --gm changed
  // nothing; this pair of renders rules that out.
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("quiet.mid", quietSong());
  ASSERT_EQ(runKelvoran(dir, "-o plain.wav quiet.mid").status, 0);
  dir.write(".config/kelvoran/defaults", "--gm\n");
  ASSERT_EQ(runKelvoran(dir, "-o gm.wav quiet.mid").status, 0);
  EXPECT_FALSE(dir.read("plain.wav") == dir.read("gm.wav"));
}

TEST(FormatRefusal, SaysACommandToPasteAndTheDefaultsFileAndAListSaysItOnce) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  // The blanks, the apostrophe, the double quotes and the parentheses all need quoting in a shell,
  // so the suggested command works only if each is escaped.
  const std::string name = "My Songs/it's \"one\" (1).mid";
  dir.write(name, formatOneSong());
  // Within single quotes an apostrophe is written '\'': close the quotes, add an escaped
  // apostrophe, open them again.
  const Outcome refused = runKelvoran(dir, "'My Songs/it'\\''s \"one\" (1).mid'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "Multy tracks, this file type is not supported. (See documentation!)\n");
  const std::string command = "kelvoran --merge My\\ Songs/it\\'s\\ \\\"one\\\"\\ \\(1\\).mid";
  EXPECT_EQ(refused.err, "kelvoran: " + name + " has 1 track; play it with: " + command +
                             "; add --merge to ~/.config/kelvoran/defaults to play such files always\n");
  // The command, pasted into a shell, plays the song.
  const std::string pasted = "cd '" + dir.path().string() + "' && HOME=. XDG_CONFIG_HOME=./.config '" KELVORAN_BINARY "'" +
                             command.substr(8) + " >/dev/null 2>&1";
  // substr(8) cut the eight letters of "kelvoran" off the suggested command, so the program under
  // test runs with exactly the suggested arguments. HOME and XDG_CONFIG_HOME point into the
  // temporary folder, which keeps the tester's own defaults out.
  EXPECT_EQ(std::system(pasted.c_str()), 0);
  // No -o was given, so the configured wave-file mode wrote to OUT.WAV.
  EXPECT_TRUE(dir.exists("OUT.WAV"));

  // A list: one line for all the format-1 songs, and a short summary.
  for (int i = 0; i < 12; ++i) dir.write("folder/song" + std::to_string(i) + ".mid", formatOneSong(60 + i));
  // A thirteenth song that fails for another reason: it must still be named in the summary, while
  // the twelve format-1 songs share one line.
  dir.write("folder/broken.mid", "no MIDI");
  // Mode 5 makes no sound and is not paced, so the list does not take the songs' playing time.
  const Outcome list = runKelvoran(dir, "-M 5 folder/");
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.err,
            "kelvoran: 12 songs are format 1: play them with --merge, or add --merge to "
            "~/.config/kelvoran/defaults to play such files always\n"
            "kelvoran: 0 of 13 songs played; failed: folder/broken.mid (not a valid MIDI file)\n");
  // With --merge in the file the advice disappears and the twelve songs play; the broken one still
  // fails.
  dir.write(".config/kelvoran/defaults", "--merge\n");
  const Outcome merged = runKelvoran(dir, "-M 5 folder/");
  EXPECT_EQ(merged.err, "kelvoran: 12 of 13 songs played; failed: folder/broken.mid (not a valid MIDI file)\n");
}

// A real collection plays with --merge from the defaults file exactly as with --merge typed.
TEST(DefaultsFile, ADebianFolderRendersWithMergeFromTheFileAsTyped) {
  const fs::path folder = "/usr/share/games/openttd/baseset/openmsx";
  std::vector<fs::path> songs;
  // Keeps only the songs lying directly in this folder, since the runs below are given the folder
  // and each song kept must have a render.
  for (const fs::path& song : test::debianSongs()) {
    if (song.parent_path() == folder) songs.push_back(song);
  }
  if (songs.empty()) GTEST_SKIP() << "openttd-openmsx is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  // Each run gets its own output folder, so the two sets of renders can be compared song by song
  // afterwards.
  fs::create_directories(dir.path() / "typed");
  fs::create_directories(dir.path() / "defaults");
  const Outcome typed = runKelvoran(dir, "--merge -o typed/ -j 2 " + folder.string(), "", "", 600);
  ASSERT_EQ(typed.status, 0) << typed.err;
  // Written only after the typed run, which must not see it.
  dir.write(".config/kelvoran/defaults", "--merge\n");
  const Outcome fromFile = runKelvoran(dir, "-o defaults/ -j 2 " + folder.string(), "", "", 600);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.err, typed.err);
  for (const fs::path& song : songs) {
    const std::string name = song.stem().string() + ".wav";
    // Stops at a missing render, so that the comparison below does not read a file that was never
    // written.
    ASSERT_TRUE(dir.exists("typed/" + name)) << name;
    EXPECT_TRUE(dir.read("typed/" + name) == dir.read("defaults/" + name)) << name;
  }
}

}  // namespace
}  // namespace kelvoran
