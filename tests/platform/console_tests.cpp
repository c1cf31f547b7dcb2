/*
 * Drives an in-memory text screen of 25 rows by 80 columns, both counted from 1, and checks the
 * cells and cursor it leaves. Writes go through the current colours and cursor; the delicate state
 * is the wrap left pending after column 80, which the next write carries out and a cursor move
 * cancels. The last tests cover number formatting, the screen's text form and the CP437
 * conversion.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

// Both end columns are included, and the result holds raw CP437 bytes, one per cell, not UTF-8.
std::string glyphs(const Console& c, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(cellAt(c, row, col).glyph);
  return text;
}

TEST(Console, StartsBlankLightGreyOnBlackAtTopLeft) {
  Console c;
  EXPECT_EQ(cellAt(c, 25, 80), (Cell{' ', 7, 0}));
  EXPECT_EQ(c.row, 1);
  EXPECT_EQ(consoleCursorColumn(c), 1);
  EXPECT_EQ(screenText(c), "");
}

TEST(Console, WritesInCurrentColoursAndClearFillsWithThem) {
  Console c;
  consoleSetColors(c, 15, 1);
  consoleWrite(c, "AB");
  EXPECT_EQ(cellAt(c, 1, 2), (Cell{'B', 15, 1}));
  EXPECT_EQ(consoleCursorColumn(c), 3);
  // Only the foreground changes, so the clear below fills with 8 on the earlier background 1.
  consoleSetForeground(c, 8);
  consoleClear(c);
  EXPECT_EQ(cellAt(c, 13, 40), (Cell{' ', 8, 1}));
  EXPECT_EQ((std::pair{c.row, c.column}), (std::pair{1, 1}));
}

TEST(Console, ColumnEightyLeavesTheWrapPendingSoFullBottomRowsNeverScroll) {
  Console c;
  consoleLocate(c, 24, 1);
  consoleWrite(c, std::string(80, 'x'));
  EXPECT_EQ(consoleCursorColumn(c), 1);  // past the end reads as column 1
  consoleWrite(c, std::string(80, 'y'));  // lands on row 25 through the pending wrap
  EXPECT_TRUE(c.wrapPending);
  EXPECT_EQ(glyphs(c, 24, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(glyphs(c, 25, 1, 80), std::string(80, 'y'));
  // Had the 80th character wrapped at once, filling row 25 would have scrolled the x row up to
  // here.
  EXPECT_EQ(glyphs(c, 23, 1, 3), "   ");
}

TEST(Console, MoveCancelsThePendingWrap) {
  Console c;
  consoleLocate(c, 6, 1);
  consoleWrite(c, std::string(80, '-'));
  consoleLocateColumn(c, 26);
  consoleWrite(c, "*");
  // A wrap still pending would have put the star on row 7.
  EXPECT_EQ(cellAt(c, 6, 26).glyph, '*');
  EXPECT_EQ(cellAt(c, 7, 1).glyph, ' ');
}

TEST(Console, LineEndAfterAFullRowMovesDownOnce) {
  Console c;
  consoleWriteLine(c, std::string(80, 'a'));
  consoleWrite(c, "b");
  EXPECT_EQ(cellAt(c, 2, 1).glyph, 'b');
}

TEST(Console, LineEndOnTheLastRowScrollsUp) {
  Console c;
  consoleWriteLine(c, "top");
  consoleLocate(c, 25, 1);
  consoleWriteLine(c, "bottom");
  EXPECT_EQ(glyphs(c, 24, 1, 6), "bottom");
  EXPECT_EQ(glyphs(c, 1, 1, 3), "   ");
  EXPECT_EQ(c.row, 25);
}

TEST(Console, ControlCodesAreGlyphsNotActions) {
  Console c;
  consoleWrite(c, std::string("\x0e\x19\r\n", 4));
  EXPECT_EQ(consoleCursorColumn(c), 5);
  // All four bytes took a cell, carriage return and line feed included; the first two glyphs are
  // three UTF-8 bytes each, hence 6.
  EXPECT_EQ(rowText(c, 1).substr(0, 6), "\u266B\u2193");
}

TEST(Console, MovingOutsideTheScreenFails) {
  Console c;
  EXPECT_THROW(consoleLocate(c, 26, 1), FatalError);
  EXPECT_THROW(consoleLocate(c, 1, 81), FatalError);
  EXPECT_THROW(consoleLocate(c, 0, 1), FatalError);
}

TEST(NumberFormat, SignOrBlankThenDigitsThenBlank) {
  const std::pair<double, const char*> cases[] = {
      {7, " 7 "}, {16, " 16 "}, {-3, "-3 "}, {0, " 0 "}, {480, " 480 "}, {120.0f, " 120 "},
      {59176, " 59176 "}, {-32768, "-32768 "}, {2.5, " 2.5 "}};
  for (const auto& [value, text] : cases) EXPECT_EQ(numberFormat(value), text) << value;
}

TEST(ScreenText, DropsTrailingBlanksAndTrailingEmptyRowsButKeepsLeadingOnes) {
  Console c;
  consoleLocate(c, 3, 5);
  consoleWrite(c, "hi   ");
  // Rows 1 and 2 survive as bare line ends because text follows them; the four blanks come from
  // starting in column 5.
  EXPECT_EQ(screenText(c), "\n\n    hi\n");
}

TEST(Cp437, BoxBlockAndNoteGlyphsRoundTrip) {
  const std::string boxes = "═╤─┼│╧█▄▀▌■∙·♫↓";
  const std::string bytes = cp437(boxes);
  EXPECT_EQ(bytes, "\xCD\xD1\xC4\xC5\xB3\xCF\xDB\xDC\xDF\xDD\xFE\xF9\xFA\x0E\x19");
  EXPECT_EQ(cp437ToUtf8(bytes), boxes);
  // A character CP437 lacks becomes a single question mark, not one for each of its UTF-8 bytes.
  EXPECT_EQ(cp437("é€"), "\x82?");
}

}  // namespace
}  // namespace kelvoran
