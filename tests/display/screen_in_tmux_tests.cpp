// What the screen of the real program shows in a terminal of 80 x 25, keys typed as a user
// types them: which song of a list plays, and what the list's end says.
#include <gtest/gtest.h>

#include <string>

#include "support/midi_builder.h"
#include "support/test_run.h"
#include "support/tmux.h"

namespace kelvoran {
namespace {

// The last row of a captured pane.
std::string statusRow(const std::string& capture) {
  const std::size_t end = capture.find_last_not_of('\n');
  const std::size_t start = capture.rfind('\n', end);
  const std::size_t first = start == std::string::npos ? 0 : start + 1;
  return capture.substr(first, end + 1 - first);
}

// The columns a UTF-8 text takes.
std::size_t columns(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// A minute's song of one note, played in mode 0 (in real time, silent).
test::Bytes minuteSong() {
  return test::MidiBuilder{}.noteOn(0, 0, 60, 100).noteOn(96 * 2 * 60, 0, 62, 100).endOfTrack().file();
}

TEST(ScreenInATerminal, TheStatusRowNamesTheSongOfAListAndQCountsTheWholeList) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* file;
    const char* shown;  // on the status row after the position, cut at column 46
  };
  const Case cases[] = {
      {"tttheme2.mid", " 0:00 / 1:00   song 1/3 tttheme2.mid"},
      {"a rather long name of a song.mid", " 0:00 / 1:00   song 1/3 a rather lon"},
      {"\xc3\xbc \xe2\x80\x93 x.mid", " 0:00 / 1:00   song 1/3 \xc3\xbc ? x.mid"},  // no glyph for the dash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
    test::putBank(dir);
    dir.write(c.file, minuteSong());
    dir.write("2.mid", minuteSong());
    dir.write("3.mid", minuteSong());
    test::Tmux tmux("-status");
    ASSERT_TRUE(test::playInPane(tmux, dir.path(), "'" + std::string(c.file) + "' 2.mid 3.mid 2>err.txt"));
    ASSERT_TRUE(tmux.waitFor("song 1/3")) << tmux.capture(false);
    // After the tempo field and its separator, the 36 columns of the position, then the credit.
    const std::string field = std::string(c.shown) + std::string(36 - columns(c.shown), ' ');
    const std::string row = statusRow(tmux.capture(false));
    EXPECT_NE(row.find("\xe2\x96\x8c" + field + "Made for the MIDI"), std::string::npos) << row;
    ASSERT_TRUE(tmux.type("q", true));
    ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt", 30)) << tmux.capture(false);
    EXPECT_EQ(dir.read("status.txt"), "0\n");
    EXPECT_EQ(dir.read("err.txt"), "kelvoran: 1 of 3 songs played; stopped\n");
  }
}

// --help in a terminal of 80 x 25: the rows the terminal shows are the program's lines as
// printed, none wider than 80 columns (the terminal would wrap it) and none scrolled away. A
// defaults file whose place makes its line too long goes on in the next row, broken at a blank.
TEST(ScreenInATerminal, HelpFitsEightyColumnsAndBreaksAtBlanks) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  test::Tmux tmux("-help");
  const std::string help = "XDG_CONFIG_HOME=./my-own-settings '" KELVORAN_BINARY "' --help";
  ASSERT_TRUE(test::playInPane(tmux, dir.path(), "--version >/dev/null; " + help + "; " + help + " >help.part && mv help.part help.txt; sleep 30"));
  // The printed copy is renamed into place whole, so that it is never read half-written.
  ASSERT_TRUE(test::waitForFile(dir.path(), "help.txt"));
  ASSERT_TRUE(tmux.waitFor("kelvoran/defaults")) << tmux.capture(false);
  const std::string shown = tmux.capture(false);
  const std::string printed = dir.read("help.txt");
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of('\n') + 1), printed.substr(0, printed.find_last_not_of('\n') + 1));
  std::size_t rows = 0;
  for (std::size_t at = 0; at < printed.size(); ++rows) {
    const std::size_t end = printed.find('\n', at);
    EXPECT_LE(columns(printed.substr(at, end - at)), 80u) << printed.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_LE(rows, 24u);  // the row under them is the prompt's
  EXPECT_NE(shown.find("\n    -o, --output FILE        render into FILE instead of playing (DIR/: a list)\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\n        --no-defaults        skip the options in\n" + std::string(29, ' ') +
                       "./my-own-settings/kelvoran/defaults\n"),
            std::string::npos)
      << shown;
}

}  // namespace
}  // namespace kelvoran
