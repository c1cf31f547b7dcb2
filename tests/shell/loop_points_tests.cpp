// Loop points: a song with an intro, a loop between its markers (or from controller 111) and
// a rest, rendered in wave-file mode with --loops N, plays the loop's samples again byte for
// byte with no intro between; without the options the markers change nothing.
#include <gtest/gtest.h>

#include <string>

#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::MidiBuilder;

constexpr std::uint32_t halfSecond = 96;  // ticks, at the default 120 beats a minute
constexpr std::size_t header = 44;
constexpr std::size_t rate = 22050;

// Half a second of intro, a loop of two notes and a change of program (1 s), half a second
// of rest. `start` is the loop start's event: the marker, or controller 111.
MidiBuilder loopSong(bool markers, bool controller = false) {
  MidiBuilder song;
  song.program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(halfSecond, 0, 60);
  if (controller) {
    song.at(0, {0xB0, 111, 0});
  } else if (markers) {
    song.meta(0, 0x06, "loopStart");
  }
  song.noteOn(0, 0, 64, 100).noteOff(halfSecond, 0, 64).program(0, 0, 40);
  song.noteOn(0, 0, 67, 100).noteOff(halfSecond, 0, 67);
  if (markers || controller) song.meta(0, 0x06, "loopEnd");
  song.noteOn(0, 0, 72, 100).noteOff(halfSecond, 0, 72);
  return song.endOfTrack();
}

std::string render(const MidiBuilder& song, const std::string& options) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("song.mid", song.file());
  const test::Outcome o = test::runKelvoran(dir, options + " -o out.wav song.mid");
  EXPECT_EQ(o.status, 0) << o.err;
  return dir.read("out.wav");
}

TEST(LoopPoints, EachPassOfTheLoopIsTheFirstOnesSamplesAndTheRestFollows) {
  const std::string once = render(loopSong(false), "");
  ASSERT_EQ(once.size(), header + 2 * rate);  // intro, loop, rest
  const std::string intro = once.substr(header, rate / 2);
  const std::string loop = once.substr(header + rate / 2, rate);
  const std::string rest = once.substr(header + 3 * rate / 2);
  for (const bool controller : {false, true}) {
    SCOPED_TRACE(controller ? "controller 111" : "markers");
    for (const int passes : {1, 2, 3}) {
      const std::string looped = render(loopSong(true, controller), "--loops " + std::to_string(passes));
      std::string expected = intro;
      for (int k = 0; k < passes; ++k) expected += loop;
      expected += rest;
      ASSERT_EQ(looped.size(), header + expected.size()) << passes;
      EXPECT_TRUE(looped.substr(header) == expected) << passes << " passes";
    }
  }
  // Without --loops the markers change nothing.
  EXPECT_TRUE(render(loopSong(true), "") == once);
}

// The channels are as they were at the loop start at each jump: the program set inside the
// loop (40) does not carry into its next pass, whose first note plays program 0 again, as the
// byte-equal passes above show; a song without a loop start plays once whatever --loops says.
TEST(LoopPoints, ASongWithoutALoopStartPlaysOnceAndBadCountsAreRefused) {
  MidiBuilder song;
  song.noteOn(0, 0, 60, 100).noteOff(halfSecond, 0, 60).meta(0, 0x06, "loopEnd").endOfTrack();
  EXPECT_EQ(render(song, "--loops 3").size(), header + rate / 2);
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("song.mid", song.file());
  for (const char* count : {"0", "x", "10000", "-1"}) {
    const test::Outcome o = test::runKelvoran(dir, std::string("--loops=") + count + " song.mid");
    EXPECT_EQ(o.status, 2) << count;
    EXPECT_NE(o.err.find(std::string("--loops takes a number of passes 1-9999, not ") + count), std::string::npos)
        << o.err;
  }
}

// Played live with --loop, the loop goes round until Escape: its notes again and again, the
// intro's once, the rest's never. Through the MPU-401, timed by the fake clock: Escape at 3.7 s
// comes during the fourth pass (intro 0-0.5 s, passes of 1 s from 0.5 s).
TEST(LoopPoints, LiveTheLoopGoesRoundUntilEscape) {
  test::TestRun t;
  test::RecordingMpuPort mpu;
  t.config("2,0,100\nspeech\n");
  t.dir.write("SONG.MID", loopSong(true).file());
  t.run().services.mpu = &mpu;
  t.keyboard.escapeClock = &t.clock;
  t.keyboard.escapeAt = t.clock.steady + 3.7;
  EXPECT_EQ(t.runCommand("--loop SONG.MID").status, ExitStatus::Ok);
  const auto noteOns = [&](int note) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < mpu.data.size(); ++i) {
      count += mpu.data[i] == 0x90 && mpu.data[i + 1] == note && mpu.data[i + 2] > 0;
    }
    return count;
  };
  EXPECT_EQ(noteOns(60), 1);  // the intro
  EXPECT_EQ(noteOns(64), 4);  // the loop's first note, in each pass
  EXPECT_EQ(noteOns(72), 0);  // the rest, after the loop end
}

}  // namespace
}  // namespace kelvoran
