// The real program, with Escape typed while it waits out a long rest: the run ends at once,
// the way an Escape read at an event step ends it, not when the rest is over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/midi_builder.h"
#include "support/test_run.h"
#include "support/tmux.h"

namespace kelvoran {
namespace {

TEST(EscapeInARest, EndsTheRealProgramAtOnce) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  // A note, then a minute's rest before the next.
  dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 100).noteOn(96 * 2 * 60, 0, 62, 100).endOfTrack().file());
  // The screen and the keyboard are the pane's.
  test::Tmux tmux("-rest");
  ASSERT_TRUE(test::playInPane(tmux, dir.path()));
  ASSERT_TRUE(tmux.waitFor(" Kelvoran Sequencer version 3.00")) << tmux.capture(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the rest now

  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux.type("Escape"));
  ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt", 50)) << tmux.capture(false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  std::printf("Escape to the end of the run: %.3f s (the one-second pause included)\n", seconds);

  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_LT(seconds, 10.0);  // the rest had 59 s left
  // Escape leaves the screen cleared, whenever it is read.
  EXPECT_EQ(tmux.capture(false).find_first_not_of(" \n"), std::string::npos) << tmux.capture(false);
}

}  // namespace
}  // namespace kelvoran
