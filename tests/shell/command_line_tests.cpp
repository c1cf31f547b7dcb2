// The real program, run as a user runs it: no terminal on standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_player.h"

namespace kelvoran {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runKelvoran(const test::TempDir& dir, const std::string& arguments,
                    const std::string& input = "") {
  const auto outFile = dir.path() / "stdout.txt";
  const auto errFile = dir.path() / "stderr.txt";
  const auto inFile = dir.path() / "stdin.txt";
  dir.write("stdin.txt", input);
  const std::string command = "cd '" + dir.path().string() + "' && '" KELVORAN_BINARY "' " +
                              arguments + " <'" + inFile.string() + "' >'" + outFile.string() +
                              "' 2>'" + errFile.string() + "'";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = dir.read("stdout.txt");
  outcome.err = dir.read("stderr.txt");
  return outcome;
}

TEST(CommandLine, WithoutAConfigurationTheFatalErrorIsPrintedAndTheStatusIs1) {
  test::TempDir dir;
  const Outcome o = runKelvoran(dir, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "FILE NOT FOUND or FATAL ERROR\n");
  EXPECT_NE(o.err.find("KELVORAN.CFG"), std::string::npos) << o.err;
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

TEST(CommandLine, EscapeFromAPipeEndsPlayback) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  dir.write("SONG.MID", std::string(64, '\0'));
  test::putBank(dir);
  const Outcome o = runKelvoran(dir, "SONG", "\x1b");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST(CommandLine, Version) {
  test::TempDir dir;
  const Outcome o = runKelvoran(dir, "--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "KELVORAN 3.00\n");
}

}  // namespace
}  // namespace kelvoran
