// The real program in mode 0 in a terminal, keys typed one by one as the test says: Space
// pauses and shows it, a speed key shows the speed, the position moves on, q ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/midi_builder.h"
#include "support/test_run.h"
#include "support/tmux.h"

namespace kelvoran {
namespace {

TEST(KeysInATerminal, PauseSpeedPositionAndQ) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  // A note every five seconds for a minute: each history scroll comes five seconds apart.
  test::MidiBuilder song;
  song.noteOn(0, 0, 60, 100);
  for (int i = 1; i < 12; ++i) song.noteOn(96 * 2 * 5, 0, 60 + i, 100);
  dir.write("SONG.MID", song.endOfTrack(96 * 2 * 5).file());
  test::Tmux tmux("-keys");
  ASSERT_TRUE(test::playInPane(tmux, dir.path()));
  ASSERT_TRUE(tmux.waitFor(" 0:00 / 1:00")) << tmux.capture(false);

  ASSERT_TRUE(tmux.type("Space"));
  ASSERT_TRUE(tmux.waitFor("Playback PAUSED")) << tmux.capture(false);
  // Longer than a rest: a running song would have scrolled the notice away and moved on.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::string paused = tmux.capture(false);
  EXPECT_NE(paused.find("Playback PAUSED"), std::string::npos) << paused;
  EXPECT_NE(paused.find(" 0:00 / 1:00"), std::string::npos) << paused;

  ASSERT_TRUE(tmux.type("+", true));  // waiting while paused
  ASSERT_TRUE(tmux.type("Space"));
  ASSERT_TRUE(tmux.waitFor("Speed 101 %")) << tmux.capture(false);
  const std::string resumed = tmux.capture(false);
  EXPECT_NE(resumed.find(" 0:05 / 1:00"), std::string::npos) << resumed;
  EXPECT_EQ(resumed.find("PAUSED"), std::string::npos) << resumed;  // the history scroll took it
  // The position starts at column 11, right after the status row's separator at column 10.
  const std::string row25 = resumed.substr(resumed.rfind('\n', resumed.size() - 2) + 1);
  EXPECT_EQ(row25.find(" 120 bpm ▌ 0:05 / 1:00"), 0u) << row25;

  ASSERT_TRUE(tmux.type("q", true));
  ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt", 30)) << tmux.capture(false);
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(tmux.capture(false).find_first_not_of(" \n"), std::string::npos) << tmux.capture(false);
}

// Two songs in a row: the status row says which one plays, "n" ends the first at once (during
// a long rest), and the second plays to its end, which ends the run.
TEST(KeysInATerminal, TwoSongsPlayInTurnAndNGoesToTheNext) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  dir.write("LONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 100).noteOn(96 * 2 * 60, 0, 62, 100).endOfTrack().file());
  dir.write("SHORT.MID", test::MidiBuilder{}.noteOn(0, 0, 64, 100).noteOn(96 * 2 * 2, 0, 65, 100).endOfTrack().file());
  test::Tmux tmux("-list");
  ASSERT_TRUE(test::playInPane(tmux, dir.path(), "LONG.MID SHORT.MID 2>err.txt"));
  ASSERT_TRUE(tmux.waitFor(" 0:00 / 1:00   song 1/2")) << tmux.capture(false);
  ASSERT_TRUE(tmux.type("n", true));
  ASSERT_TRUE(tmux.waitFor(" 0:00 / 0:02   song 2/2")) << tmux.capture(false);
  ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt", 30)) << tmux.capture(false);
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  EXPECT_EQ(dir.read("err.txt"), "kelvoran: 2 of 2 songs played\n");
}

// The speed notice, typed while the track history scrolls eight times a second, is still there a
// second later, and is gone a while after its two seconds.
TEST(KeysInATerminal, TheSpeedNoticeStaysOverTheScrollingHistory) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::putBank(dir);
  test::MidiBuilder song;
  for (int i = 0; i < 8 * 30; ++i) song.noteOn(i == 0 ? 0 : 24, 0, 60 + i % 12, 100);
  dir.write("SONG.MID", song.endOfTrack(24).file());
  test::Tmux tmux("-speed");
  ASSERT_TRUE(test::playInPane(tmux, dir.path()));
  ASSERT_TRUE(tmux.waitFor(" 0:01 / 0:30")) << tmux.capture(false);
  ASSERT_TRUE(tmux.type("+", true));
  ASSERT_TRUE(tmux.waitFor("Speed 101 %")) << tmux.capture(false);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string later = tmux.capture(false);
  EXPECT_NE(later.find("Speed 101 %"), std::string::npos) << later;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tmux.capture(false).find("Speed 101 %") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(tmux.capture(false).find("Speed 101 %"), std::string::npos) << tmux.capture(false);
  ASSERT_TRUE(tmux.type("q", true));
  ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt", 30)) << tmux.capture(false);
  EXPECT_EQ(dir.read("status.txt"), "0\n");
}

}  // namespace
}  // namespace kelvoran
