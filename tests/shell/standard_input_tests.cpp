// A song from standard input, "-": the same bytes as the file, in every mode and merged, read
// whole once however it comes (a file, a pipe), and named "(stdin)".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::Outcome;
using test::runKelvoran;

// Two tracks, the second a few notes on another channel, so that --merge has work to do.
test::Bytes twoTrackSong() {
  test::MidiBuilder first;
  first.formatLow = 1;
  first.program(0, 0, 19).noteOn(0, 0, 60, 100).noteOff(48, 0, 60).noteOn(0, 0, 67, 90).noteOff(96, 0, 67).endOfTrack();
  test::Bytes song = first.file();
  song[11] = 2;  // tracks
  test::MidiBuilder second;
  second.noteOn(24, 1, 48, 110).noteOff(96, 1, 48).endOfTrack();
  const test::Bytes more = second.file();
  song.insert(song.end(), more.begin() + 14, more.end());  // its track chunk alone
  return song;
}

TEST(StandardInput, PlaysAsTheSameFileInEveryModeMergedToo) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("song.mid", twoTrackSong());
  for (const char* mode : {"wave", "fm", "speaker", "mpu"}) {
    SCOPED_TRACE(mode);
    const std::string options = std::string("--merge --gm -M ") + mode + " -o ";
    const Outcome file = runKelvoran(dir, options + "file.out song.mid");
    ASSERT_EQ(file.status, 0) << file.err;
    // Standard input a file, then a pipe, which is read to its end before playing.
    const Outcome redirected = runKelvoran(dir, options + "redirected.out -", dir.read("song.mid"));
    ASSERT_EQ(redirected.status, 0) << redirected.err;
    const std::string pipe = "cd '" + dir.path().string() + "' && cat song.mid | '" KELVORAN_BINARY "' " + options +
                             "piped.out - >/dev/null 2>&1";
    ASSERT_EQ(std::system(pipe.c_str()), 0);
    EXPECT_GT(dir.read("file.out").size(), 44u);
    EXPECT_EQ(dir.read("redirected.out"), dir.read("file.out"));
    EXPECT_EQ(dir.read("piped.out"), dir.read("file.out"));
  }
}

TEST(StandardInput, IsNamedStdinAndAmongSeveralSongsOnlyOnce) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("song.mid", twoTrackSong());
  // Unmerged, the refusal names it as the user knows it.
  const Outcome refused = runKelvoran(dir, "-", dir.read("song.mid"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("kelvoran: (stdin) has 2 tracks; play it with: kelvoran --merge -"), std::string::npos)
      << refused.err;
  // In a list, "-" is a song, never the speech channel, and renders into stdin.wav.
  std::filesystem::create_directory(dir.path() / "out");
  const Outcome list = runKelvoran(dir, "--merge -o out/ song.mid -", dir.read("song.mid"));
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(dir.read("out/stdin.wav"), dir.read("out/song.wav"));
  const Outcome failed = runKelvoran(dir, "-o out/ song.mid -", "not a song");
  EXPECT_EQ(failed.status, 1);
  // The song refused for its format is said apart, in the line for all such songs.
  EXPECT_NE(failed.err.find("kelvoran: 1 song is format 1: play it with --merge, or add --merge to "),
            std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("kelvoran: 0 of 2 songs played; failed: (stdin) (not a valid MIDI file)\n"),
            std::string::npos)
      << failed.err;
  const Outcome twice = runKelvoran(dir, "- song.mid -", dir.read("song.mid"));
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "kelvoran: - (the song on standard input) can be named only once\n");
}

}  // namespace
}  // namespace kelvoran
