/*
 * Checks that songSummary finds the playing time of a song from its bytes alone. Small files
 * compare it with times worked out by hand, and a longer song is also stepped through eventStep on
 * a test clock, whose total sleep must match. The same song is finally run as a command, to see
 * that loading stores the same length.
 */
#include "midi/song_length.h"

#include <gtest/gtest.h>

#include "play/event_step.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::MidiBuilder;

TEST(SongLength, CountsDeltaTimesAtTheTempoOfTheirMoment) {
  struct Case {
    const char* what;
    test::Bytes file;
    double seconds;
  };
  // At 96 ticks a quarter and 120 bpm, 96 ticks last 0.5 s. In the second case the tempo becomes
  // one second a quarter after that, so the note-off adds 1.0 s. The third adds up 48 + 48 + 48 +
  // 96 = 240 ticks, or 1.25 s.
  const Case cases[] = {
      {"a quarter at the starting 120 bpm", MidiBuilder{}.noteOn(96, 0, 60, 64).endOfTrack().file(), 0.5},
      {"a tempo applies from its event on",
       MidiBuilder{}.noteOn(96, 0, 60, 64).tempo(0, 1000000).noteOff(96, 0, 60).endOfTrack().file(), 1.5},
      {"running status, a text and a system-exclusive event",
       MidiBuilder{}.noteOn(48, 0, 60, 64).raw({0x30, 62, 64}).text(48, "la").at(96, {0xF0, 0x01, 0xF7}).endOfTrack().file(),
       1.25},
      {"a tempo of 0 keeps the tempo", MidiBuilder{}.tempo(0, 0).noteOn(192, 0, 60, 64).endOfTrack().file(), 1.0},
      {"a text too long to play is read past",
       MidiBuilder{}.text(96, std::string(40000, 'x')).noteOn(96, 0, 60, 64).endOfTrack().file(), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(songSummary(std::string(c.file.begin(), c.file.end())).seconds, c.seconds, 1e-9)
        << c.what;
  }
  // Input that is not a MIDI file gives a length of 0 and no exception.
  EXPECT_EQ(songSummary("").seconds, 0);
  EXPECT_EQ(songSummary("not a MIDI file").seconds, 0);
}

// The length is the time playback takes with no key pressed, and is found at load.
TEST(SongLength, IsTheTimeTheSongPlays) {
  MidiBuilder song;
  song.division = 120;
  song.tempo(0, 428571).noteOn(0, 0, 60, 100).noteOff(250, 0, 60).tempo(33, 612345);
  for (int i = 0; i < 20; ++i) song.noteOn(static_cast<std::uint32_t>(7 * i), 9, 36, 90).raw({0x05, 0x24, 0});
  song.at(1000, {0xF0, 0x02, 0x7E, 0xF7}).tempo(10, 0).noteOn(99, 1, 50, 50).endOfTrack();

  test::TestRun t;
  t.dir.write("SONG.MID", song.file());
  const test::Bytes bytes = song.file();
  const double length = songSummary(std::string(bytes.begin(), bytes.end())).seconds;
  kelvoran::Run& p = t.events(song.track, OutputMode::None, 120);
  // The bare track is played here without opening a file, so the starting tempo has to be set by
  // hand.
  p.timing.tempoBpm = 120;
  int steps = 0;
  do {
    eventStep(p.events());
    ++steps;
  } while (!p.midi.file.exhausted());
  // A lower bound, so that two lengths near 0 cannot pass as agreement.
  EXPECT_GT(length, 5);
  // Each wait is rounded to whole microseconds (iterations of the counting loop).
  EXPECT_NEAR(t.clock.slept, length, 0.5e-6 * steps);

  // The stepped run has used up its state; the command starts from a fresh one and needs its
  // configuration again.
  t.fresh();
  t.config("5,0,100\nspeech\n");
  ASSERT_EQ(t.runCommand("SONG.MID").status, 0);
  EXPECT_DOUBLE_EQ(t.run().midi.lengthSeconds, length);
}

}  // namespace
}  // namespace kelvoran
