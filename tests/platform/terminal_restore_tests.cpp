// The real program in a real terminal (tmux panes): whichever way it ends, the terminal is
// left as it was found: the same terminal modes, the normal screen and a visible cursor.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/midi_builder.h"
#include "support/test_run.h"
#include "support/tmux.h"

namespace kelvoran {
namespace {

using test::MidiBuilder;
using test::Tmux;

constexpr const char* playing = " Kelvoran Sequencer version 3.00";

enum class Action { None, Escape, CtrlC, Term };

struct Way {
  const char* name;  // also the tmux session's name
  test::Bytes song;
  Action action;
  int status;
  const char* lastWords;  // on the pane after the end
};

// Notes of a quarter second each, on the default tempo.
MidiBuilder notes(int count) {
  MidiBuilder song;
  for (int i = 0; i < count; ++i) song.noteOn(0, 0, 60 + i % 12, 100).noteOff(48, 0, 60 + i % 12);
  return song;
}

TEST(TerminalRestore, EveryWayOutLeavesTheTerminalAsItWas) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const Way ways[] = {
      {"end", notes(6).endOfTrack().file(), Action::None, 0, ""},
      {"escape", notes(400).endOfTrack().file(), Action::Escape, 0, ""},
      {"ctrl-c", notes(400).endOfTrack().file(), Action::CtrlC, 130, "kelvoran: interrupted at 0:0"},
      {"sigterm", notes(400).endOfTrack().file(), Action::Term, 143, "kelvoran: interrupted at 0:0"},
      {"fatal", notes(6).text(0, std::string(40000, 'x')).endOfTrack().file(), Action::None, 1,
       "FILE NOT FOUND or FATAL ERROR"},
      {"refused", {}, Action::None, 1, "Not a valid MIDI file. (See documentation!)"},
  };
  Tmux tmux("-restore");
  std::vector<std::unique_ptr<test::TempDir>> dirs;
  for (const Way& way : ways) {
    auto& dir = *dirs.emplace_back(std::make_unique<test::TempDir>());
    dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
    test::putBank(dir);
    dir.write("SONG.MID", way.song);
    // The program runs under a shell that notes the modes before and after (and outlives a
    // Ctrl-C, which reaches the whole foreground group); its process id is the one the exec
    // keeps.
    dir.write("run.sh", "cd '" + dir.path().string() +
                            "' || exit\n"
                            "trap : INT\n"
                            "stty -g >before.txt\n"
                            "sh -c 'echo $$ >pid.txt; exec \"$0\" SONG.MID' '" KELVORAN_BINARY "'\n"
                            "echo $? >status.part\n"
                            "stty -g >after.txt\n"
                            "mv status.part status.txt\n"
                            "sleep 60\n");
    ASSERT_EQ(tmux.run(std::string("new-session -d -s ") + way.name + " -x 80 -y 25 \"TERM=tmux-256color sh '" +
                       dir.path().string() + "/run.sh'\""),
              0);
  }
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    const Way& way = ways[i];
    const test::TempDir& dir = *dirs[i];
    const std::string flags = std::string("display-message -p -t ") + way.name + " '#{alternate_on} #{cursor_flag}'";
    if (way.action != Action::None) {
      ASSERT_TRUE(tmux.waitFor(playing, false, way.name)) << way.name << "\n" << tmux.capture(false, way.name);
      EXPECT_EQ(tmux.output(flags), "1 0\n") << way.name;  // the screen of its own, no cursor
    }
    switch (way.action) {
      case Action::None:
        break;
      case Action::Escape:
        tmux.run(std::string("send-keys -t ") + way.name + " Escape");
        break;
      case Action::CtrlC:
        tmux.run(std::string("send-keys -t ") + way.name + " C-c");
        break;
      case Action::Term:
        ::kill(std::stoi(dir.read("pid.txt")), SIGTERM);
        break;
    }
    ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt")) << way.name << "\n" << tmux.capture(false, way.name);
    EXPECT_EQ(dir.read("status.txt"), std::to_string(way.status) + "\n") << way.name;
    EXPECT_EQ(dir.read("after.txt"), dir.read("before.txt")) << way.name;
    EXPECT_EQ(tmux.output(flags), "0 1\n") << way.name;
    EXPECT_NE(tmux.capture(false, way.name).find(way.lastWords), std::string::npos)
        << way.name << "\n" << tmux.capture(false, way.name);
  }
}

}  // namespace
}  // namespace kelvoran
