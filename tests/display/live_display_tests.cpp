// The live display: a scripted run of events against a golden dump, and the edge cases of each
// field in tables.
#include "display/live_display.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/fm_bank.h"
#include "display/screen.h"
#include "display/screen_dump.h"
#include "platform/cp437.h"
#include "common/program_end.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// A player on the playing screen as the loader leaves it, with the compiled bank loaded.
struct LiveScreen : ::testing::Test {
  test::TestRun t;
  kelvoran::Run& p = t.run();

  void SetUp() override {
    test::putBank(t.dir);
    p.timing.division = 96;
    p.fmBank = loadFmBank(p.messages, p.notices, t.dir.path() / fmBankFileName);
    p.display.initTrackHistory();
    drawPlayingScreen(p.console);
    p.display.state.lyricColumn = 1;
  }

  // What the instrument tables do at a program change, then the display's part.
  void programChange(int c, int program, const std::string& name, int fmRecord) {
    if (program < 128) p.instruments.gmInstruments[static_cast<std::size_t>(program)].name = name;
    p.channels.setFmInstrument(c, fmRecord);
    p.display.showProgramChange(c, program);
  }

  // A note-on as the dispatcher runs it: the FM voice, the level, the count, then the drawing.
  void noteOn(int c, int velocity, int voice, const std::string& drumName = "") {
    p.display.showFmVoice(c, std::nullopt, voice, drumName);
    p.channels.setLevel(c, velocity);
    p.channels.countNoteOn();
    p.display.showNoteOn(c, velocity);
  }

  void noteOff(int c) {
    p.channels.countNoteOff();
    p.display.showNoteOff(c);
    p.channels.clearLevel(c);
  }

  std::string text(int row, int from, int to) const {
    std::string out;
    for (int col = from; col <= to; ++col) {
      appendUtf8(out, cp437ToUnicode(cellAt(p.console, row, col).glyph));
    }
    return out;
  }

  int blocks(int row) const {
    int count = 0;
    for (int col = 26; col <= 38; ++col) count += cellAt(p.console, row, col).glyph == 0xFE;
    return count;
  }
};

TEST_F(LiveScreen, ScriptedSequenceOfEvents) {
  p.display.refreshTimeline(0);
  p.display.showTempoChange(100.4f);
  p.display.refreshTimeline(0);
  programChange(9, 0, "Acoustic Grand", 49);
  p.display.refreshTimeline(0);
  programChange(1, 33, "Electric Bass(finger)", 75);
  p.display.refreshTimeline(0);
  p.display.showLyricText("\\Hello");
  p.display.refreshTimeline(0);
  noteOn(0, 127, 0);
  p.display.refreshTimeline(0);
  noteOn(1, 64, 1);
  p.display.refreshTimeline(0);
  noteOn(9, 100, 2, "Snare   ");
  p.display.refreshTimeline(0);
  noteOn(4, 35, 3);
  p.display.refreshTimeline(12);  // the first beat display and a bar decay
  p.display.showLyricText(" world");
  p.display.refreshTimeline(12);  // a decay and the first history scroll
  noteOff(0);
  p.display.refreshTimeline(5);  // neither: 5 ticks since the last of both
  p.display.showLyricText("/Next line");
  p.display.refreshTimeline(30);
  test::expectScreenMatches(p.console, "scripted_events.txt");
}

// With several chips a voice is shown as chip:voice in the voice column's five places; with
// one, as its number.
TEST_F(LiveScreen, TheVoiceColumnShowsChipAndVoiceWithSeveralChips) {
  p.display.showFmVoice(3, 2, 14, "");
  EXPECT_EQ(text(3 + 6, 49, 53), "2:14 ");
  p.display.showFmVoice(3, 8, 5, "");
  EXPECT_EQ(text(3 + 6, 49, 53), "8:5  ");
  p.display.showFmVoice(3, std::nullopt, 14, "");
  EXPECT_EQ(text(3 + 6, 49, 52), " 14 ");
}

TEST_F(LiveScreen, BeatLabelAndMeasureRoundHalvesToEven) {
  struct Case {
    float ticks;  // at 96 ticks per quarter note
    const char* shown;
  };
  // b = CINT(quarters x 2 + 0.5) MOD 8 picks the label, m = CINT(quarters / 4 - 0.5).
  const Case cases[] = {
      {1, " Beat 1 ■∙∙∙ Measure 0 "},     // b = CINT(0.52) = 1; m = CINT(-0.497) = 0
      {24, " Beat 1 ■∙∙∙ Measure 0 "},    // b = CINT(1.0) = 1
      {48, " Beat 1 ∙∙∙∙ Measure 0 "},    // b = CINT(1.5) = 2
      {96, " Beat 1 ∙∙∙∙ Measure 0 "},    // b = CINT(2.5) = 2
      {120, " Beat 2 ∙■∙∙ Measure 0 "},   // b = 3
      {144, " Beat 2 ∙∙∙∙ Measure 0 "},   // b = CINT(3.5) = 4
      {216, " Beat 3 ∙∙■∙ Measure 0 "},   // b = 5
      {240, " Beat 3 ∙∙∙∙ Measure 0 "},   // b = CINT(5.5) = 6
      {312, " Beat 4 ∙∙∙■ Measure 0 "},   // b = 7
      {336, " Beat 4 ∙∙∙∙ Measure 0 "},   // b = CINT(7.5) = 8, MOD 8 = 0
      {384, " Beat 4 ∙∙∙∙ Measure 0 "},   // 4 quarters: m = CINT(0.5) = 0
      {768, " Beat 4 ∙∙∙∙ Measure 2 "},   // 8 quarters: m = CINT(1.5) = 2
      {1152, " Beat 4 ∙∙∙∙ Measure 2 "},  // 12 quarters: m = CINT(2.5) = 2
  };

  for (const auto& c : cases) {
    t.fresh();
    kelvoran::Run& q = t.run();
    q.timing.division = 96;
    q.display.initTrackHistory();
    drawPlayingScreen(q.console);
    q.display.refreshTimeline(c.ticks);
    std::string shown;
    for (int col = 53; col <= 75; ++col) appendUtf8(shown, cp437ToUnicode(cellAt(q.console, 24, col).glyph));
    EXPECT_EQ(shown, c.shown) << c.ticks;
  }
}

TEST_F(LiveScreen, BarLengthsFollowVelocityAndNeverReachColumn38) {
  struct Case {
    int velocity;
    int level;         // CINT(velocity / 10)
    int noteOnBlocks;  // level - 1: the note-on draws one block less
    int decayBlocks;   // the next decay lowers the level by one and draws it whole
  };
  const Case cases[] = {{1, 0, 0, 0},   {5, 0, 0, 0},   {6, 1, 0, 0},   {14, 1, 0, 0},
                        {15, 2, 1, 1},  {25, 2, 1, 1},  {35, 4, 3, 3},  {127, 13, 12, 12}};
  int c = 0;
  for (const auto& k : cases) p.display.showNoteOn(c++, k.velocity);
  c = 0;
  for (const auto& k : cases) {
    EXPECT_EQ(p.display.state.barLevel[static_cast<std::size_t>(c + 1)], k.level) << k.velocity;
    EXPECT_EQ(blocks(c + 6), k.noteOnBlocks) << k.velocity;
    ++c;
  }
  p.display.refreshTimeline(11);
  c = 0;
  for (const auto& k : cases) {
    EXPECT_EQ(blocks(c + 6), k.decayBlocks) << k.velocity;
    EXPECT_EQ(text(c + 6, 38, 38), "┼") << k.velocity;
    ++c;
  }
  // The blocks climb from blue through light blue and light cyan to white.
  std::string colours;
  for (int col = 26; col <= 37; ++col) colours += "0123456789ABCDEF"[cellAt(p.console, 13, col).fg];
  EXPECT_EQ(colours, "111999BBFFFF");
}

TEST_F(LiveScreen, DecayAndScrollThresholdsAreStrict) {
  p.display.showNoteOn(0, 127);
  p.display.refreshTimeline(10);  // exactly 10 ticks: no decay, no scroll
  EXPECT_EQ(p.display.state.barLevel[1], 13);
  p.display.refreshTimeline(0.5f);
  EXPECT_EQ(p.display.state.barLevel[1], 12);
  p.display.refreshTimeline(9.5f);  // 20 ticks in all: still no scroll
  EXPECT_EQ(text(6, 72, 74), "   ");
  p.display.refreshTimeline(0.5f);  // the scroll, but 10 ticks since the decay: no decay
  EXPECT_EQ(text(6, 72, 74), " │█");
  EXPECT_EQ(p.display.state.barLevel[1], 12);
}

TEST_F(LiveScreen, ProgramChangeRedrawsTheChannelRow) {
  struct Case {
    int channel;
    int program;
    const char* name;
    int fmRecord;
    const char* row;
  };
  const std::string untouched = text(6, 1, 80);
  const std::string eighty(80, 'x');
  const Case cases[] = {
      // A name longer than 19 characters covers the column rule at 25 and the first bar cell.
      {1, 33, "Electric Bass(finger)", 75,
       " 2  Electric Bass(finger) ───────────┼ Bass    ┼────┼    VOICE CHANGE     │    ─"},
      {9, 0, "Acoustic Grand", 49,
       " 10 General MIDI Drumset┼────────────┼ Piano   ┼────┼    VOICE CHANGE     │    ─"},
      {15, 0, "Acoustic Grand", 49,
       " 16 Acoustic Grand ─────┼────────────┼ Piano   ┼────┼    VOICE CHANGE     │    ─"},
      // A name of another table, longer than every built-in one, is cut to the longest's 21.
      {2, 30, "Distortion Guitar Feedback 2", 49,
       " 3  Distortion Guitar Fee ───────────┼ Piano   ┼────┼    VOICE CHANGE     │    ─"},
      {3, 31, eighty.c_str(), 49,
       " 4  xxxxxxxxxxxxxxxxxxxxx ───────────┼ Piano   ┼────┼    VOICE CHANGE     │    ─"},
      // A program byte above 127 names nothing: the row stays as the playing screen drew it.
      {0, 128, "", 49, untouched.c_str()},
  };
  for (const auto& k : cases) {
    programChange(k.channel, k.program, k.name, k.fmRecord);
    EXPECT_EQ(text(k.channel + 6, 1, 80), k.row) << k.channel;
  }
  EXPECT_EQ(p.display.state.trackHistory[0].back(), 'V');
}

TEST_F(LiveScreen, LyricsLine) {
  struct Case {
    std::vector<std::string> texts;
    const char* row23;  // columns 1-20
    int lyricColumn;
    std::string pendingLyric;
  };
  const std::string eighty = "/" + std::string(79, 'x');
  const std::string longer = "\\" + std::string(85, 'y');
  const Case cases[] = {
      {{"/"}, "                    ", 2, ""},
      {{"Hello"}, "Helloyrics.         ", 6, "Hello"},  // no marker: written over " No Lyrics."
      {{"\\One", " two "}, " One two            ", 10, "two"},
      {{""}, " No Lyrics.         ", 1, ""},
      {{eighty}, " xxxxxxxxxxxxxxxxxxx", 1, eighty.substr(1)},  // ends in column 80
      {{longer}, " yyyyyyyyyyyyyyyyyyy", 7, longer.substr(1)},  // runs on into row 24
  };
  for (const auto& k : cases) {
    SetUp();
    std::string pending;
    for (const auto& lyric : k.texts) {
      if (const auto spoken = p.display.showLyricText(lyric)) pending = *spoken;
    }
    EXPECT_EQ(text(23, 1, 20), k.row23) << k.texts[0];
    EXPECT_EQ(p.display.state.lyricColumn, k.lyricColumn) << k.texts[0];
    EXPECT_EQ(pending, k.pendingLyric) << k.texts[0];
    EXPECT_EQ(text(24, 1, 36), cp437ToUtf8(keyHelpText())) << k.texts[0];
  }
  // After a marker the rest of row 23 is black, the text white on blue.
  EXPECT_EQ(cellAt(p.console, 23, 2), (Cell{'y', 15, 1}));
  SetUp();
  p.display.showLyricText("/");
  EXPECT_EQ(cellAt(p.console, 23, 1), (Cell{' ', 15, 1}));
  EXPECT_EQ(cellAt(p.console, 23, 2), (Cell{' ', 0, 0}));
}

TEST_F(LiveScreen, NoteMarksAndTheVoiceCount) {
  noteOn(2, 90, 5);
  noteOff(2);
  EXPECT_EQ(text(8, 39, 39), " ");
  EXPECT_EQ(text(24, 38, 49), " Voices: 1  ");  // only a note-on rewrites the count
  p.display.showNoteOn(3, 0);  // velocity 0: the note mark only
  EXPECT_EQ(text(9, 26, 39), "∙∙∙∙∙∙∙∙∙∙∙∙┼♫");
  EXPECT_EQ(p.display.state.barLevel[4], 0);
  EXPECT_EQ(cellAt(p.console, 9, 39), (Cell{0x0E, 11, 7}));
}

TEST_F(LiveScreen, TempoNoticeAndStatusField) {
  p.display.showTempoChange(1234.9f);
  EXPECT_EQ(text(12, 56, 72), " Speed change to ");
  EXPECT_EQ(text(13, 60, 69), " 1234 bpm ");
  EXPECT_EQ(text(25, 1, 10), " 1234 bpm ");  // four digits cover the rule at column 10
  EXPECT_EQ(p.display.state.trackHistory[0].back(), 'S');
  p.display.refreshTimeline(21);  // the scroll overwrites the notice and moves the marker left
  EXPECT_EQ(text(12, 54, 74), text(11, 54, 74));
  EXPECT_EQ(text(5, 72, 74), "─S─");
}

TEST_F(LiveScreen, MetaNoticesWriteAtTheCursorAndEndOfTrackClears) {
  p.display.refreshTimeline(21);  // leaves the cursor at row 6, column 1, light grey on black
  p.display.showSmpteOffset(std::string("\x01\x02\x03", 3));
  p.display.showChannelPrefix();
  EXPECT_EQ(text(6, 1, 25), "SMPTE Offset    :  1   2 ");
  EXPECT_EQ(text(7, 1, 18), "MIDI ch. Prefix.. ");
  EXPECT_EQ(cellAt(p.console, 7, 1), (Cell{'M', 7, 0}));
  EXPECT_THROW(p.display.showSmpteOffset("\x01"), FatalError);

  p.display.showEndOfTrack();
  EXPECT_EQ(t.screen(), "");
  EXPECT_EQ(cellAt(p.console, 25, 80), (Cell{' ', 7, 0}));
}


// The key notices lie over the tempo notice's place, cover all of it, and go with the next
// history scroll; drawing them moves neither the cursor nor the colours.
TEST_F(LiveScreen, KeyNoticesCoverTheTempoNoticeUntilTheNextHistoryScroll) {
  test::TestRun plainT;
  kelvoran::Run& plain = plainT.run();
  plain.timing.division = 96;
  drawPlayingScreen(plain.console);
  drawPlayingScreen(p.console);
  plain.display.showTempoChange(120);
  p.display.showTempoChange(120);

  struct Case {
    const char* what;
    void (*draw)(Console&);
    const char* row12;
    const char* row13;
  };
  const Case cases[] = {
      {"pause", [](Console& c) { showPausedNotice(c); }, " Playback PAUSED ", " [Space] "},
      {"speed", [](Console& c) { showSpeedNotice(c, 104); }, " Speed 104 %     ", "         "},
  };
  for (const Case& c : cases) {
    const Console before = p.console;
    c.draw(p.console);
    EXPECT_EQ(text(12, 56, 72), c.row12) << c.what;
    EXPECT_EQ(text(13, 60, 68), c.row13) << c.what;
    EXPECT_EQ(cellAt(p.console, 12, 56), (Cell{' ', 15, 0})) << c.what;
    EXPECT_EQ(p.console.row, before.row) << c.what;
    EXPECT_EQ(p.console.column, before.column) << c.what;
    EXPECT_EQ(p.console.wrapPending, before.wrapPending) << c.what;
    EXPECT_EQ(p.console.fg, before.fg) << c.what;
    EXPECT_EQ(p.console.bg, before.bg) << c.what;
  }
  plain.display.refreshTimeline(21);
  p.display.refreshTimeline(21);
  EXPECT_EQ(p.console.cells, plain.console.cells);
}

TEST_F(LiveScreen, SongPositionFillsTheStatusRowsBlankStretch) {
  struct Case {
    double seconds;
    double length;
    const char* shown;
  };
  const Case cases[] = {
      {0, 0, " 0:00 / 0:00"},
      {83.99, 192.4, " 1:23 / 3:12"},
      {599.5, 3600, " 9:59 / 60:00"},
  };
  const Console before = p.console;
  for (const Case& c : cases) {
    showSongPosition(p.console, c.seconds, c.length);
    EXPECT_EQ(text(25, 11, 46), c.shown + std::string(36 - std::string(c.shown).size(), ' ')) << c.shown;
  }
  for (int col = 11; col <= 46; ++col) EXPECT_EQ(cellAt(p.console, 25, col).bg, 1) << col;
  for (int col = 11; col <= 46; ++col) EXPECT_EQ(cellAt(p.console, 25, col).fg, 0) << col;
  // Nothing else of the screen changes.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row == 25 && col >= 11 && col <= 46) continue;
      EXPECT_EQ(cellAt(p.console, row, col), cellAt(before, row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(p.console.row, before.row);
  EXPECT_EQ(p.console.column, before.column);
  EXPECT_EQ(p.console.wrapPending, before.wrapPending);
}

}  // namespace
}  // namespace kelvoran
