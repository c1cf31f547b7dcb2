// Each end of the program, driven through runProgram with fake services.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// Runs the whole program against a fake keyboard and clock in a test folder, then checks how the
// run ended: exit status, screen text, notices and leftover files. A test typically writes the
// configuration and a song, sets up keys, a stop or an output port, and then calls runCommand,
// since all of these must be in place when the run starts. Afterwards t.run() still holds the
// run's configuration, console and notices for inspection. Time is measured as seconds slept on
// the fake clock, so songs lasting minutes are tested without waiting.
constexpr const char* usageText =
    "\n"
    "KELVORAN 3.0 MIDI Player - plays and renders MIDI and karaoke files\n"
    "\n"
    "USAGE: KELVORAN [FILE] (TTS channel)\n"
    "\n"
    "    FILE (required)       : A MIDI format 0 file (*.MID or *.KAR)\n"
    "    TTS Channel (optional): The MIDI channel 1-16 which is\n"
    "                            used for the TTS.\n"
    "\n"
    "Example:     KELVORAN DEMO.MID 4\n";

// Googletest builds a new fixture for each test, so no state passes between tests. Within a test,
// fresh() prepares the next run but leaves the files in t.dir: the signal loop below replays
// SONG.MID without writing it again.
struct ProgramEnds : ::testing::Test {
  test::TestRun t;
};

TEST_F(ProgramEnds, EmptyCommandLineShowsTheUsageAfterReadingTheConfiguration) {
  t.config("5,0,100\nspeech\n");
  const RunResult result = t.runCommand("");
  EXPECT_EQ(result.status, ExitStatus::Usage);
  EXPECT_EQ(t.screen(), usageText);
  EXPECT_EQ(t.run().config.outputMode, OutputMode::NoneUnpaced);  // start-up ran before the usage text
  EXPECT_FALSE(t.dir.exists("TEMP.WAV"));     // nothing after the command line ran
}

// Adds a newline after each line, the last included, so an empty list gives "" and comparisons
// must end with that extra newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST_F(ProgramEnds, HelpShowsTheUsageAndThenTheOptionsWithoutAConfiguration) {
  for (const char* line : {"-h", "--help"}) {
    t.fresh();
    EXPECT_EQ(t.runCommand(line).status, ExitStatus::Ok) << line;
    const std::string screen = t.screen();
    // Only the start of the screen has to equal the usage text, as the options follow it. A screen
    // that is too short fails the comparison, because substr from 0 does not throw.
    EXPECT_EQ(screen.substr(0, std::string(usageText).size()), usageText) << line;
    for (const char* option : {"--merge", "--lyric-events", "--gm", "--mode MODE", "--output FILE",
                               "--bank FILE", "--speech-channel N", "--opl-core CORE", "--version"}) {
      EXPECT_NE(screen.find(option), std::string::npos) << option;
    }
  }
}

// A command line that cannot be run says why and gives the usage text on standard error; the
// screen stays empty and no configuration is needed.
TEST_F(ProgramEnds, CommandLineMistakesGiveTheUsageOnStandardError) {
  struct Case {
    const char* line;
    const char* why;
  };
  // Covers short and long options, leading blanks, and arguments given after a space or after "=".
  // The message repeats the option as it was typed.
  const Case cases[] = {
      {"-x DEMO.MID", "kelvoran: unknown option -x\n"},
      {"  --bogus", "kelvoran: unknown option --bogus\n"},
      {"-o", "kelvoran: option -o needs an argument\n"},
      {"--mode", "kelvoran: option --mode needs an argument\n"},
      {"--merge=yes SONG", "kelvoran: option --merge takes no argument\n"},
      {"-M loud SONG", "kelvoran: unknown output mode loud\n"},
      {"--opl-core=mame SONG", "kelvoran: unknown OPL core mame (nuked or dosbox)\n"},
  };
  for (const auto& c : cases) {
    t.fresh();
    EXPECT_EQ(t.runCommand(c.line).status, ExitStatus::Usage) << c.line;
    EXPECT_EQ(t.screen(), "") << c.line;
    // usageText already ends in a newline; the one added here is what joined() puts after the last
    // notice.
    EXPECT_EQ(joined(t.run().notices.lines()), std::string(c.why) + usageText + "\n") << c.line;
  }
  // Words beyond the file and the speech channel, and -o where nothing is rendered, need the
  // configuration to be known as mistakes.
  t.config("0,0,100\nspeech\n");
  // No SONG.MID is written in this test, yet the status must be Usage, not Failed. The -o line has
  // to stay last, because the check after the loop looks at the notices of the final run.
  for (const char* line : {"SONG.MID 4 extra", "--listen x.raw SONG.MID", "-o out.wav SONG.MID"}) {
    t.fresh();
    EXPECT_EQ(t.runCommand(line).status, ExitStatus::Usage) << line;
    EXPECT_EQ(t.screen(), "") << line;
    // An assertion, because front() after the loop is undefined on an empty list.
    ASSERT_FALSE(t.run().notices.lines().empty()) << line;
    EXPECT_NE(joined(t.run().notices.lines()).find(usageText), std::string::npos) << line;
  }
  // Position 0 means that the first notice starts with this text, not merely contains it.
  EXPECT_EQ(t.run().notices.lines().front().find("kelvoran: -o renders into a file"), 0u);
}

TEST_F(ProgramEnds, VersionOption) {
  EXPECT_EQ(t.runCommand("--version").status, ExitStatus::Ok);
  EXPECT_EQ(t.screen(), "KELVORAN 3.00\n");
}

TEST_F(ProgramEnds, FatalErrorsClearTheScreenAndNameWhatFailed) {
  struct Case {
    const char* config;  // nullptr: no KELVORAN.CFG at all
    const char* diagnostic;
  };
  const Case cases[] = {
      {nullptr, "cannot find KELVORAN.CFG"},
      {"1\n0\n100\n", "speech data path"},
      {"1,x,100\npath\n", "speech switch is not a number"},
      {"99999,0,100\npath\n", "output mode does not fit"},
  };
  for (const auto& c : cases) {
    t.fresh();
    // The previous case's configuration survives fresh(), so it is deleted here; otherwise the
    // nullptr case could find one. Removing a file that does not exist is no error.
    std::filesystem::remove(t.dir.path() / "KELVORAN.CFG");
    if (c.config) t.config(c.config);
    // DEMO.MID is not written either, so the diagnostic must come from the configuration, before a
    // missing song could be the cause.
    const RunResult result = t.runCommand("DEMO.MID");
    EXPECT_EQ(result.status, ExitStatus::Failed);
    EXPECT_NE(result.diagnostic.find(c.diagnostic), std::string::npos) << result.diagnostic;
    EXPECT_EQ(t.screen(), "FILE NOT FOUND or FATAL ERROR\n");
    const Cell& cell = cellAt(t.run().console, 1, 1);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair{cell.fg, cell.bg}), (std::pair<std::uint8_t, std::uint8_t>{7, 0}));
  }
}

TEST_F(ProgramEnds, EndOfFileClearsTheScreen) {
  t.config("5,0,100\nspeech\n");
  t.dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  // The word has no extension; midiFileName below shows that SONG.MID was found for it.
  EXPECT_EQ(t.runCommand("SONG").status, ExitStatus::Ok);
  EXPECT_EQ(t.screen(), "");
  EXPECT_TRUE(t.run().midi.file.exhausted());
  EXPECT_EQ(t.run().config.midiFileName, "SONG.MID");
  EXPECT_EQ(t.keyboard.polls, 4);  // three events, then the step that finds the end
}

TEST_F(ProgramEnds, AFileEndingInsideAnEventStillEnds) {
  t.config("5,0,100\nspeech\n");
  // The track holds delta 0, status 0x90 and key 0x3C, but no velocity byte. The single poll shows
  // that the run ends in the step that meets the cut event, without another step to find the end.
  t.dir.write("SONG.MID", test::MidiBuilder{}.raw({0x00, 0x90, 0x3C}).file());
  EXPECT_EQ(t.runCommand("SONG").status, ExitStatus::Ok);
  EXPECT_EQ(t.keyboard.polls, 1);
}

TEST_F(ProgramEnds, EscapeEndsAfterAOneSecondPauseAStopSignalAtOnce) {
  t.config("0,0,100\nspeech\n");
  test::MidiBuilder song;
  // Every delta is 0, so pacing adds nothing and the 1.0 second slept below is the Escape pause
  // alone. It also makes the song's length 0:00 in the interrupt notice.
  for (int i = 0; i < 10; ++i) song.noteOn(0, 0, 60, 64).noteOff(0, 0, 60);
  t.dir.write("SONG.MID", song.file());
  t.keyboard.keys = {'+', Keyboard::Escape};
  EXPECT_EQ(t.runCommand("SONG.MID").status, ExitStatus::Ok);
  // The first poll reads '+', which does not end the run; the second reads Escape, with most of
  // the twenty events still unplayed.
  EXPECT_EQ(t.keyboard.polls, 2);
  EXPECT_DOUBLE_EQ(t.clock.slept, 1.0);
  EXPECT_EQ(t.screen(), "");

  EXPECT_TRUE(t.run().notices.lines().empty());

  // A stop signal is not Escape: the same end without the pause, but said, and the status of
  // the signal.
  for (const int signal : {2, 15, 1}) {
    t.fresh();
    t.keyboard.stop = true;
    t.keyboard.stopSignalNumber = signal;
    const double before = t.clock.slept;
    // Signal 2 gives 130, 15 gives 143 and 1 gives 129.
    EXPECT_EQ(t.runCommand("SONG.MID").status, 128 + signal);
    EXPECT_EQ(t.screen(), "");
    EXPECT_EQ(joined(t.run().notices.lines()), "kelvoran: interrupted at 0:00 of 0:00\n");
    EXPECT_EQ(t.clock.slept, before) << signal;
  }
}

// A stop during a rest says the time reached in the song, not the time of the event waited for.
TEST_F(ProgramEnds, AStopDuringARestSaysTheTimeReached) {
  // At 96 ticks a quarter and 120 bpm a second is 192 ticks, so 96 * 2 * 10 = 1920 ticks last 10
  // seconds. Deltas add up: the third note comes 60 seconds after the second, at 70 seconds.
  const auto song = test::MidiBuilder{}
                        .noteOn(0, 0, 60, 64)
                        .noteOn(96 * 2 * 10, 0, 62, 64)  // at 0:10
                        .noteOn(96 * 2 * 60, 0, 64, 64)  // at 1:10
                        .endOfTrack()
                        .file();
  struct Case {
    double stopAfter;  // seconds of the fake clock after the start
    const char* said;
  };
  // Seconds are cut, not rounded: 9.5 must say 0:09. The stop at 12.0 falls in the second rest, so
  // the time counts on from the note at 0:10.
  const Case cases[] = {
      {1.5, "kelvoran: interrupted at 0:01 of 1:10"},
      {9.5, "kelvoran: interrupted at 0:09 of 1:10"},
      {12.0, "kelvoran: interrupted at 0:12 of 1:10"},
      {0.0, "kelvoran: interrupted at 0:00 of 1:10"},
  };
  for (const Case& c : cases) {
    t.fresh();
    t.config("0,0,100\nspeech\n");
    t.dir.write("SONG.MID", song);
    t.keyboard.stopClock = &t.clock;
    // An absolute reading of the fake clock, hence the offset from its present value.
    t.keyboard.stopAt = t.clock.steady + c.stopAfter;
    t.keyboard.stopSignalNumber = 15;
    EXPECT_EQ(t.runCommand("SONG.MID").status, 128 + 15) << c.said;
    EXPECT_EQ(joined(t.run().notices.lines()), std::string(c.said) + "\n");
    // Unhooks the clock and clears the stop, so that the next case does not begin already stopped.
    t.keyboard.stopClock = nullptr;
    t.keyboard.stop = false;
  }
}

TEST_F(ProgramEnds, EscapeDuringARestEndsAsAnEscapeReadAtTheNextEvent) {
  const auto song = test::MidiBuilder{}
                        .noteOn(0, 0, 60, 64)
                        .noteOn(96 * 2 * 60, 0, 62, 64)  // after a minute's rest
                        .noteOn(96, 0, 64, 64)
                        .endOfTrack()
                        .file();
  // What one run leaves for comparison. It owns its port because the services hold only a pointer
  // to it, so a Run must outlive the playing.
  struct Run {
    test::RecordingMpuPort mpu;
    RunResult result;
    std::string screen;
    double slept = 0;
  };
  // Plays the same song with Escape either falling due 5 seconds into the minute's rest or read as
  // the third key.
  auto play = [&](Run& run, bool duringTheRest) {
    t.fresh();
    t.config("2,0,100\nspeech\n");
    t.dir.write("SONG.MID", song);
    t.run().services.mpu = &run.mpu;
    if (duringTheRest) {
      t.keyboard.escapeClock = &t.clock;
      t.keyboard.escapeAt = t.clock.steady + 5;
    } else {
      t.keyboard.keys = {Keyboard::None, Keyboard::None, Keyboard::Escape};
    }
    const double start = t.clock.slept;
    run.result = t.runCommand("SONG.MID");
    run.screen = t.screen();
    run.slept = t.clock.slept - start;
  };
  Run cut;
  Run atEvent;
  play(cut, true);
  play(atEvent, false);
  EXPECT_EQ(cut.result.status, ExitStatus::Ok);
  EXPECT_EQ(cut.result.status, atEvent.result.status);
  // Both ports must have received the same bytes and commands, although one run slept through the
  // rest and the other did not.
  EXPECT_EQ(cut.mpu.data, atEvent.mpu.data);
  EXPECT_EQ(cut.mpu.commands, atEvent.mpu.commands);
  EXPECT_EQ(cut.screen, atEvent.screen);
  // The 0.05 allows for the key being noticed slightly after it falls due.
  EXPECT_LT(cut.slept, 5 + 1 + 0.05);  // the rest up to the key, then the one-second pause
  // The full minute and the pause; the half-second delta before the third note is not slept.
  EXPECT_NEAR(atEvent.slept, 60 + 1, 1e-6);
}

TEST_F(ProgramEnds, ARestOfTwentyMinutesCapturedToAFileTakesNoTime) {
  struct CaptureMpu : test::RecordingMpuPort {
    // Mode 2 otherwise sleeps through its rests, as the next test shows; this answer alone lets
    // the 1200 seconds pass at once.
    bool isCapture() const override { return true; }
  } mpu;
  t.config("2,0,100\nspeech\n");
  t.dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOn(96 * 2 * 60 * 20, 0, 62, 64).endOfTrack().file());
  t.run().services.mpu = &mpu;
  EXPECT_EQ(t.runCommand("SONG.MID").status, ExitStatus::Ok);
  EXPECT_EQ(t.clock.slept, 0);
  const std::vector<std::uint8_t> notes = {0x90, 60, 64, 0x90, 62, 64};
  // Other bytes may come before or after, but the two notes must be adjacent and each carry its
  // own status byte.
  EXPECT_NE(std::search(mpu.data.begin(), mpu.data.end(), notes.begin(), notes.end()), mpu.data.end());
}

// Nothing is measured before playing: the first note goes out with no time passed, and a
// delta time lasts what the song says.
TEST_F(ProgramEnds, NoModeWaitsBeforeItsFirstNoteAndADeltaLastsWhatTheSongSays) {
  for (const char* mode : {"0", "2", "4", "5"}) {
    t.fresh();
    test::RecordingMpuPort mpu;
    t.run().services.mpu = &mpu;
    t.config(std::string(mode) + ",0,100\nspeech\n");
    t.dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOn(96, 0, 62, 64).endOfTrack().file());
    const double before = t.clock.slept;
    EXPECT_EQ(t.runCommand("SONG.MID").status, ExitStatus::Ok) << mode;
    const bool live = mode[0] == '0' || mode[0] == '2';
    // 96 ticks are one quarter, 0.5 seconds. Any wait before the first note would push the live
    // modes above that, and modes 4 and 5 must not sleep at all.
    EXPECT_DOUBLE_EQ(t.clock.slept - before, live ? 0.5 : 0.0) << mode;  // a quarter at 120 bpm
  }
}

// TEMP.WAV is made empty at start, and a run that cannot finish it does not leave it behind.
TEST_F(ProgramEnds, ARefusedFileOrAFatalErrorLeavesNoRawSampleFile) {
  // The 40000-character text makes the run fail after a note has been read, whereas NOSUCH.MID
  // fails at opening.
  const auto longText = test::MidiBuilder{}.noteOn(0, 0, 60, 64).text(0, std::string(40000, 'x')).file();
  for (const char* mode : {"4", "5"}) {
    for (const bool fatalError : {false, true}) {
      t.fresh();
      // Planted so that its absence afterwards proves a removal, not just that the file was never
      // made.
      t.dir.write("TEMP.WAV", "old content");
      t.config(std::string(mode) + ",0,100\nspeech\n");
      t.dir.write("BROKEN.MID", longText);
      EXPECT_EQ(t.runCommand(fatalError ? "BROKEN.MID" : "NOSUCH.MID").status, ExitStatus::Failed);
      EXPECT_FALSE(t.dir.exists("TEMP.WAV")) << mode << fatalError;
    }
  }
}

TEST_F(ProgramEnds, BlasterIsReadFromTheEnvironment) {
  t.config("0,0,100\nspeech\n");
  t.environment.variables["BLASTER"] = "A220 P300";
  // An empty command line is enough, since start-up fills the configuration before the usage text
  // ends the run.
  t.runCommand("");
  // The digits are read as hexadecimal: A220 gives 0x220, which is 544, not 220.
  EXPECT_EQ(t.run().config.cardBasePort, 0x220);
  EXPECT_EQ(t.run().config.mpuPort, 0x300);
}

}  // namespace
}  // namespace kelvoran
