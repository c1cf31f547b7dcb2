// The demo karaoke songs in data/: made from their sources, and rendered with speech to the end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/program.h"
#include "common/program_end.h"
#include "support/file_bytes.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// Both tests reach data/ and tools/ from here, the parent of the test data directory.
const std::filesystem::path repository = std::filesystem::path(KELVORAN_TEST_DATA).parent_path();

using test::readFile;

struct Song {
  const char* file;
  const char* lastText;  // the last lyric, as the speech takes it
};
constexpr Song songs[] = {
    {"TWINKLE.KAR", "are!"}, {"ROWBOAT.KAR", "dream."}, {"MARYLAMB.KAR", "snow."}};

TEST(DemoSongs, AreWhatTheirSourcesCompose) {
  test::TempDir dir;
  const std::string command = "python3 '" + (repository / "tools/compose_karaoke.py").string() +
                              "' --out '" + dir.path().string() + "' >/dev/null";
  // A failed composer ends the test here, since the comparisons below need its output.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const Song& song : songs) {
    const std::string committed = readFile(repository / "data" / song.file);
    // Two empty strings would compare equal below, so the committed song must have bytes of its
    // own.
    EXPECT_FALSE(committed.empty()) << song.file;
    // Compared inside EXPECT_TRUE so that a mismatch prints the song's name and not its binary
    // contents.
    EXPECT_TRUE(dir.read(song.file) == committed) << song.file << " differs from its source";
  }
}

TEST(DemoSongs, RenderWithSpeechToTheEnd) {
  for (const Song& song : songs) {
    // Made anew for each song, so that the output checked below is that song's own.
    test::TestRun t;
    t.config("4,1,100\n" KELVORAN_TEST_DATA "/speech_data/tree\n");
    t.dir.write(song.file, readFile(repository / "data" / song.file));
    const RunResult result = t.runCommand(std::string(song.file) + " 1");
    EXPECT_EQ(result.status, ExitStatus::Ok) << song.file << ": " << result.diagnostic;
    EXPECT_EQ(t.screen(), "Done! OUT.WAV created.\n") << song.file;
    // More than 44 header bytes and 220500 of sound, 220544 in all.
    EXPECT_GT(t.dir.read("OUT.WAV").size(), 44u + 22050 * 10) << song.file;  // over 10 s
    // Each spoken text replaces this file, so finding the last lyric in it, such as "are!" and a
    // line end, shows that the speech reached the song's end.
    EXPECT_EQ(t.dir.read("Text.TMP"), std::string(song.lastText) + "\r\n") << song.file;
  }
}

}  // namespace
}  // namespace kelvoran
