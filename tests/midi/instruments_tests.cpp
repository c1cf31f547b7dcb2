/*
 * Checks the rows that loadInstrumentTables fills by loading them at a chosen PCM level base and
 * reading samples back. The tests reach the tables through loaded(), which has to set the level
 * base before the load because the waveform column depends on it. The Run it returns is held by
 * the caller's TestRun, so that TestRun must outlive the reference.
 */
#include "midi/instruments.h"

#include <gtest/gtest.h>

#include "support/test_run.h"

namespace kelvoran {
namespace {

// levelBase is narrowed to 16 bits, so callers must stay within that range. Each call asks for a
// fresh run first, which lets one test load at two bases in turn.
kelvoran::Run& loaded(test::TestRun& t, int levelBase) {
  kelvoran::Run& p = t.fresh();
  p.config.pcmLevelBase = static_cast<std::int16_t>(levelBase);
  loadInstrumentTables(p.instruments, p.config.pcmLevelBase);
  return p;
}

TEST(InstrumentTables, RowsAsConvertedFromTheTable) {
  test::TestRun t;
  const kelvoran::Run& p = loaded(t, 100);
  struct Case {
    int program;
    const char* name;
    int fm;
    double decay;
    float waveform, attack;
  };
  // Names are compared letter for letter, so the spellings here have to follow the table. The f
  // suffixes matter too: 0.1 rounded to double and then compared with a float row would not be
  // equal.
  const Case cases[] = {
      {0, "Acoustic Grand", 46, 0.01, 0, 1},
      {9, "Glockenspiel", 69, 0.1, 1, 0.1f},
      {14, "Tubular Bells", 11, 0.005, 0, 1},
      {21, "Accoridan", 1, 0, 1, 0.1f},
      {33, "Electric Bass(finger)", 72, 0.005, 0, 1},
      {46, "Orchestral Strings", 58, 0, 0, 0.05f},
      {77, "Skakuhachi", 27, 0, 0, 1},
      {80, "Lead 1 (square)", 46, 0, 1, 1},
      {92, "Pad 5 (bowed)", 52, 0, 0, 0.01f},
      {119, "Reverse Cymbal", 21, 0.1, 0, 0.01f},
      {127, "Gunshot", 63, 0.1, 0, 1},
  };
  for (const auto& c : cases) {
    const GmInstrument& row = p.instruments.gmInstruments[static_cast<std::size_t>(c.program)];
    EXPECT_EQ(row.name, c.name) << c.program;
    EXPECT_EQ(instrumentName(p.instruments, c.program), c.name);
    EXPECT_EQ(row.fmNumber, c.fm) << c.program;
    EXPECT_EQ(row.decay, c.decay) << c.program;  // exactly the double of the decimal
    EXPECT_EQ(row.waveform, c.waveform) << c.program;
    EXPECT_EQ(row.attack, c.attack) << c.program;  // exactly the single of the decimal
  }
  for (const GmInstrument& row : p.instruments.gmInstruments) EXPECT_FALSE(row.name.empty());
}

TEST(InstrumentTables, ALevelBaseAbove110MakesEveryRowSquare) {
  test::TestRun t;
  EXPECT_EQ(loaded(t, 110).instruments.gmInstruments[0].waveform, 0);
  const kelvoran::Run& p = loaded(t, 111);
  // 110 is still an ordinary base and leaves row 0 at waveform 0; 111 is the first that turns the
  // rows to 1.
  for (const GmInstrument& row : p.instruments.gmInstruments) EXPECT_EQ(row.waveform, 1);
  EXPECT_EQ(p.instruments.gmInstruments[0].attack, 1);  // nothing else changes
}

TEST(InstrumentTables, DrumMap) {
  test::TestRun t;
  const kelvoran::Run& p = loaded(t, 100);
  const std::pair<int, int> cases[] = {{35, 10}, {36, 8}, {38, 56}, {49, 57}, {50, 64},
                                       {64, 64}, {65, 10}, {77, 39}, {80, 65}, {81, 32}};
  for (const auto& [note, fm] : cases) {
    EXPECT_EQ(p.instruments.drumMap[static_cast<std::size_t>(note)], fm) << note;
  }
}

TEST(ProgramRecord, IsTheFmNumberPlusThree) {
  test::TestRun t;
  const kelvoran::Run& p = loaded(t, 100);
  // Program 0 has FM number 46, so its record is 49; program 127 has 63 and gives 66; program 21
  // has 1 and gives 4.
  EXPECT_EQ(programRecord(p.instruments, 0), 49);
  EXPECT_EQ(programRecord(p.instruments, 127), 66);
  EXPECT_EQ(programRecord(p.instruments, 21), 4);
}

}  // namespace
}  // namespace kelvoran
