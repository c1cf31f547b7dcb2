/*
 * Checks which MIDI headers are accepted and what is left behind afterwards. Refused files go
 * through the whole command, so that exit status, screen text and colours can be seen, while
 * accepted ones call openMidiFile directly and then look at the timing, the console and the next
 * unread byte. MidiBuilder supplies a valid file whose header fields are changed one at a time
 * before file() assembles the bytes.
 */
#include "midi/midi_file.h"

#include <gtest/gtest.h>

#include "midi/readers.h"
#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::Bytes;
using test::MidiBuilder;

struct MidiFileTest : ::testing::Test {
  test::TestRun t;
  // The configuration is given before each test body, since runCommand is used here without any
  // further setup.
  void SetUp() override { t.config("5,0,100\nspeech\n"); }
};

TEST_F(MidiFileTest, RefusedFilesShowTheirMessageAndEndWithStatus1) {
  const std::string invalid = "Not a valid MIDI file. (See documentation!)\n";
  const std::string multi = "Multy tracks, this file type is not supported. (See documentation!)\n";
  MidiBuilder format1;
  format1.formatLow = 1;
  MidiBuilder format2;
  format2.formatLow = 2;
  MidiBuilder division0;
  division0.division = 0;
  Bytes wrongTag = MidiBuilder{}.file();
  wrongTag[3] = 'D';  // "MThD": the tag is compared case-sensitively
  struct Case {
    const char* what;
    std::optional<Bytes> file;  // nothing: no file at all
    std::string message;
  };
  const Case cases[] = {
      {"missing", std::nullopt, invalid},
      {"empty", Bytes{}, invalid},
      {"shorter than the tag", Bytes{'M', 'T', 'h'}, invalid},
      {"wrong tag", wrongTag, invalid},
      {"format 1", format1.file(), multi},
      {"format 2", format2.file(), multi},
      {"division 0", division0.file(), invalid},
  };
  for (const auto& c : cases) {
    t.fresh();
    // The directory is shared by the cases, so the previous song is removed first; otherwise a
    // case without a file could open a leftover one. Removing a file that is not there is no
    // error.
    std::filesystem::remove(t.dir.path() / "SONG.MID");
    if (c.file) t.dir.write("SONG.MID", *c.file);
    EXPECT_EQ(t.runCommand("SONG").status, ExitStatus::Failed) << c.what;
    EXPECT_EQ(t.screen(), c.message) << c.what;
    // A refusal must also leave the console colours at 7 on 0.
    EXPECT_EQ((std::pair{t.run().console.fg, t.run().console.bg}),
              (std::pair<std::uint8_t, std::uint8_t>{7, 0}))
        << c.what;
  }
}

TEST_F(MidiFileTest, AcceptedHeadersLeaveTheFileOnTheFirstDeltaTime) {
  MidiBuilder formatHigh;  // 01 00: only the low byte is tested
  formatHigh.formatHigh = 1;
  MidiBuilder timeCode;  // bit 15 set: still ticks per quarter note
  // 0xE728 is 59176 when read as unsigned. The division must come back as that number and not as a
  // negative one.
  timeCode.division = 0xE728;
  MidiBuilder longHeader;  // a longer header chunk is honoured
  longHeader.headerLength = 8;
  longHeader.headerExtra = {0xAA, 0xBB};
  for (MidiBuilder* b : {&formatHigh, &timeCode, &longHeader}) {
    // 0x42 is the first byte of track data. Reading it back shows that the open consumed both
    // chunk headers, including any extra header bytes, and nothing beyond them.
    b->raw({0x42});
    kelvoran::Run& p = t.fresh();
    p.config.midiFileName = "S.MID";
    t.dir.write("S.MID", b->file());
    openMidiFile(p.midi, p.timing, {p.config, p.messages, p.notices}, t.dir.path() / "S.MID");
    EXPECT_EQ(p.timing.division, b->division);
    EXPECT_EQ(readByte(p.midi.file), 0x42);
  }
}

TEST_F(MidiFileTest, StartingTempoIs120OnTheStatusRow) {
  MidiBuilder song;
  song.division = 480;
  kelvoran::Run& p = t.run();
  p.config.midiFileName = "S.MID";
  t.dir.write("S.MID", song.file());
  openMidiFile(p.midi, p.timing, {p.config, p.messages, p.notices}, t.dir.path() / "S.MID");
  EXPECT_EQ(p.timing.tempoBpm, 120);
  EXPECT_EQ(rowText(p.console, 25), " 120 bpm");
  // Columns count from 1: the row starts with a blank, so the '1' of 120 stands in column 2.
  EXPECT_EQ(cellAt(p.console, 25, 2), (Cell{'1', 15, 1}));
}

TEST_F(MidiFileTest, MidAddedOnlyToNamesWithoutADot) {
  // A dot anywhere in the typed text counts, even in a directory part: the two dots in front of
  // \SONGS keep that name unchanged, while songs/demo has none and gets the extension.
  const std::pair<const char*, const char*> cases[] = {
      {"DEMO", "DEMO.MID"}, {"DEMO.KAR", "DEMO.KAR"}, {"DEMO.MID", "DEMO.MID"},
      {"..\\SONGS\\DEMO", "..\\SONGS\\DEMO"}, {"songs/demo", "songs/demo.MID"}};
  for (const auto& [typed, opened] : cases) EXPECT_EQ(withMidExtension(typed), opened);
}

}  // namespace
}  // namespace kelvoran
