// The real program in a real terminal (a tmux pane): the playing screen in its glyphs and
// colours, a one-line message while the window is too small, and the screen back once the
// window is large enough again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/midi_builder.h"
#include "support/test_run.h"
#include "support/tmux.h"

namespace kelvoran {
namespace {

using test::Tmux;

TEST(TerminalView, ShowsAMessageWhileTooSmallAndTheScreenOnceEnlarged) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  test::MidiBuilder song;
  song.text(0, "\\La la");
  for (int i = 0; i < 200; ++i) song.noteOn(0, 3, 60 + i % 12, 100).noteOff(48, 3, 60 + i % 12);
  dir.write("SONG.MID", song.endOfTrack().file());

  Tmux tmux;
  ASSERT_EQ(tmux.run("new-session -d -s view -x 60 -y 20 \"cd '" + dir.path().string() + "' && TERM=tmux-256color '" +
                     KELVORAN_BINARY + "' SONG; sleep 60\""),
            0);
  EXPECT_TRUE(tmux.waitFor("Kelvoran needs 80 x 25 (this is 60 x 20).")) << tmux.capture(false);

  tmux.run("resize-window -t view -x 80 -y 25");
  EXPECT_TRUE(tmux.waitFor(" TR│ VOICE              │ VOLUME     │ OUTPUT  │ CH │ TRACK HISTORY"))
      << tmux.capture(false);
  EXPECT_TRUE(tmux.waitFor("\u266B")) << tmux.capture(false);  // a note mark in the OUTPUT column
  EXPECT_TRUE(tmux.waitFor(" La la")) << tmux.capture(false);  // the lyrics line
  // White on blue for the title, bright colours as themselves.
  EXPECT_TRUE(tmux.waitFor("\x1b[97m\x1b[44m Kelvoran Sequencer version 3.00", true)) << tmux.capture(true);

  tmux.run("resize-window -t view -x 79 -y 25");
  EXPECT_TRUE(tmux.waitFor("Kelvoran needs a terminal of at least 80 x 25 (this one is 79 x 25)."))
      << tmux.capture(false);
  tmux.run("resize-window -t view -x 100 -y 30");
  EXPECT_TRUE(tmux.waitFor(" Kelvoran Sequencer version 3.00")) << tmux.capture(false);
  tmux.run("send-keys -t view Escape");
}

// A terminal type the terminal database does not hold, or none at all: said on standard error,
// and the screen is drawn as on a plain ANSI terminal; the run ends well (under the sanitizers
// too, with nothing leaked).
TEST(TerminalView, AnUnknownOrMissingTerminalTypeIsSaidAndDrawnAsAnsi) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack().file());
  for (const char* term : {"TERM=no-such-terminal", "-u TERM"}) {
    SCOPED_TRACE(term);
    std::filesystem::remove(dir.path() / "status.txt");
    const Tmux tmux(std::string(term).substr(0, 2));  // a server of its own for each
    ASSERT_EQ(tmux.run("new-session -d -s view -x 80 -y 25 \"cd '" + dir.path().string() + "' && env " + term + " '" +
                       KELVORAN_BINARY + "' SONG.MID 2>err.txt; echo $? >status.part; mv status.part status.txt; sleep 60\""),
              0);
    EXPECT_TRUE(tmux.waitFor(" Kelvoran Sequencer version 3.00")) << tmux.capture(false);
    for (int i = 0; i < 100 && !dir.exists("status.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dir.read("status.txt"), "0\n") << dir.read("err.txt");
    const std::string shown = std::string(term) == "-u TERM" ? "" : "no-such-terminal";
    EXPECT_EQ(dir.read("err.txt"), "kelvoran: cannot use terminal type '" + shown + "'; drawing as 'ansi'\n");
  }
}

}  // namespace
}  // namespace kelvoran
