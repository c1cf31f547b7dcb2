// The real program, run as a user runs it: no terminal on standard output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "support/file_bytes.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::Outcome;
using test::runKelvoran;

TEST(CommandLine, WithoutAConfigurationTheFatalErrorIsPrintedAndTheStatusIs1) {
  test::TempDir dir;
  const Outcome o = test::runLoneKelvoran(dir, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "FILE NOT FOUND or FATAL ERROR\n");
  EXPECT_NE(o.err.find("KELVORAN.CFG"), std::string::npos) << o.err;
}

// Run from any directory, the build's program takes the build's KELVORAN.CFG from beside
// itself: the installed one, which plays through the FM synthesizer (heard here through a
// file), with no word about speech.
TEST(CommandLine, TheConfigurationBesideTheProgramIsFoundLastAndPlaysFm) {
  test::TempDir dir;
  dir.write("SONG.MID", test::MidiBuilder{}.text(0, "la").noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  const Outcome o = runKelvoran(dir, "SONG.MID", "", "KELVORAN_AUDIO_FILE=heard.wav");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::withoutProgress(o.err), "");
  EXPECT_GT(dir.read("heard.wav").size(), 44u);
  EXPECT_FALSE(dir.exists("OUT.WAV"));
  const std::string installed = test::readFile(std::filesystem::path(KELVORAN_TEST_DATA) / "../data/installed/KELVORAN.CFG");
  EXPECT_EQ(test::readFile(std::filesystem::path(KELVORAN_BUILD_DIR) / "KELVORAN.CFG"), installed);
}

// A file name is taken as given: blanks, bytes beyond ASCII and, after "--", a leading "-".
// Each renders from the command line and through xargs -0 -P to the bytes of a plain name.
TEST(CommandLine, EveryFileNameWorks) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  const auto song = test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file();
  dir.write("plain.mid", song);
  ASSERT_EQ(runKelvoran(dir, "-o plain.wav plain.mid").status, 0);
  const std::string expected = dir.read("plain.wav");
  ASSERT_GT(expected.size(), 44u);
  const char* names[] = {"my song.mid", "ünïcode.mid", "-dash.mid"};
  for (const char* name : names) {
    dir.write(name, song);
    const std::string quoted = std::string("'") + name + "'";
    const Outcome o = runKelvoran(dir, "-o 'out put " + std::string(name) + ".wav' -- " + quoted);
    EXPECT_EQ(o.status, 0) << name << "\n" << o.err;
    EXPECT_TRUE(dir.read("out put " + std::string(name) + ".wav") == expected) << name;
    const Outcome played = runKelvoran(dir, "-M 0 -- " + quoted);  // played silently in real time
    EXPECT_EQ(played.status, 0) << name << "\n" << played.err;
  }
  std::string list;
  for (const char* name : names) list += std::string(name) + '\0';
  dir.write("names", list);
  const std::string command = "cd '" + dir.path().string() + "' && xargs -0 -P 3 -I{} '" KELVORAN_BINARY
                              "' -o 'x {}.wav' -- '{}' <names >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  for (const char* name : names) {
    EXPECT_TRUE(dir.read("x " + std::string(name) + ".wav") == expected) << name;
  }
}

TEST(CommandLine, WithAConfigurationAnEmptyCommandLinePrintsTheUsage) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  const Outcome o = runKelvoran(dir, "");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out.substr(0, 70),
            "\nKELVORAN 3.0 MIDI Player - plays and renders MIDI and karaoke files\n\n");
  EXPECT_NE(o.out.find("Example:     KELVORAN DEMO.MID 4\n"), std::string::npos);
  EXPECT_EQ(o.err, "");
}

// Keys come from a terminal only: a render fed "q" and Escape through a pipe renders the
// whole song, the same bytes as with nothing on its input.
TEST(CommandLine, APipeIsNeverReadAsKeys) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  test::MidiBuilder song;
  for (int i = 0; i < 20; ++i) song.noteOn(0, 0, 60, 64).noteOff(48, 0, 60);
  dir.write("SONG.MID", song.file());
  ASSERT_EQ(runKelvoran(dir, "-o alone.wav SONG").status, 0);
  const Outcome o = runKelvoran(dir, "-o piped.wav SONG", "q\x1b q\n");
  EXPECT_EQ(o.status, 0);
  const std::string alone = dir.read("alone.wav");
  EXPECT_GT(alone.size(), 44u + 22050u);  // 20 notes of a quarter second
  EXPECT_EQ(dir.read("piped.wav"), alone);
}

// Ctrl-C and SIGTERM end a real-time playback the way Escape does: the screen is cleared and
// the program ends at once (without Escape's one-second pause), but with 128 + the signal.
TEST(CommandLine, InterruptAndTerminateEndPlayback) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
    test::MidiBuilder song;
    for (int i = 0; i < 100; ++i) song.noteOn(0, 0, 60, 64).noteOff(96, 0, 60);  // 50 seconds
    dir.write("SONG.MID", song.file());
    test::putBank(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (::chdir(dir.path().c_str()) == 0) ::execl(KELVORAN_BINARY, "kelvoran", "SONG", nullptr);
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << sig;
    EXPECT_LT(seconds, 5.0) << sig;  // a bound against hanging; bench/ measures how soon
  }
}

// Without a terminal a wave-file render reports its progress on one line of standard error,
// ending with the whole file read; into a file it is written once, with no carriage return.
TEST(CommandLine, WaveFileRendersReportProgress) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  const Outcome o = runKelvoran(dir, "SONG");
  EXPECT_EQ(o.status, 0);
  ASSERT_FALSE(o.err.empty());
  EXPECT_EQ(o.err.find('\r'), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("kelvoran: 100.0 % read, "), 0u) << o.err;
  EXPECT_NE(o.err.find("x real time\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;  // one line only
}

// Help asked for is no mistake: every program prints it on standard output and ends with 0.
TEST(CommandLine, EveryProgramsHelpGoesToStandardOutputWithStatus0) {
  test::TempDir dir;
  const std::string demo = std::string(KELVORAN_TEST_DATA) + "/../src/kelvoran-demo.sh";
  for (const auto& [program, start] :
       {std::pair<std::string, std::string>{"'" KELVORAN_BINARY "'", "\nKELVORAN 3.0 MIDI Player"},
        {"'" KELVORAN_BANK_TOOL "'", "usage: kelvoran-bank"},
        {"'" KELVORAN_CONVERT_BINARY "'", "usage: kelvoran-convert"},
        {"sh '" + demo + "'", "usage: kelvoran-demo"}}) {
    const int raw = std::system(("cd '" + dir.path().string() + "' && " + program +
                                 " --help </dev/null >out.txt 2>err.txt").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << program;
    EXPECT_EQ(dir.read("out.txt").rfind(start, 0), 0u) << program << "\n" << dir.read("out.txt");
    EXPECT_EQ(dir.read("err.txt"), "") << program;
  }
}

TEST(CommandLine, Version) {
  test::TempDir dir;
  const Outcome o = runKelvoran(dir, "--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "KELVORAN 3.00\n");
}

}  // namespace
}  // namespace kelvoran
