// The 80 x 25 colour text screen as a model. The model is the truth; a ScreenView shows it.
//
// Cursor rules, as on the original text console:
// - writing stores each byte (a code page 437 glyph, never a control code) at the cursor in
//   the current colours and moves one column right;
// - writing into column 80 leaves the wrap pending: the next byte goes to column 1 of the next
//   row, a cursor move cancels it, and a full row 25 therefore never scrolls the screen;
// - a line end moves to column 1 of the next row; below row 25 the screen scrolls up one row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran {

struct Cell {
  std::uint8_t glyph = ' ';  // code page 437
  std::uint8_t fg = 7;       // 0-15
  std::uint8_t bg = 0;       // 0-7
  bool operator==(const Cell&) const = default;
};

struct Console {
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;
  std::array<Cell, Rows * Columns> cells{};  // row-major; all light grey spaces on black
  int row = 1;
  int column = 1;
  bool wrapPending = false;
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
};

// Palette values the screen uses.
namespace Colour {
static constexpr int Black = 0;
static constexpr int Blue = 1;
static constexpr int LightGrey = 7;
static constexpr int DarkGrey = 8;
static constexpr int LightBlue = 9;
static constexpr int LightCyan = 11;
static constexpr int White = 15;
}  // namespace Colour

void consoleClear(Console& console);
void consoleLocate(Console& console, int row, int column);  // 1-based; outside the screen fails
void consoleLocateColumn(Console& console, int column);     // on the current row
void consoleSetColors(Console& console, int fg, int bg);
void consoleSetForeground(Console& console, int fg);
void consoleWrite(Console& console, std::string_view text);      // code page 437 bytes
void consoleWriteLine(Console& console, std::string_view text);  // the text, then a line end
void consoleLineEnd(Console& console);
void consoleWriteNumber(Console& console, double value);  // in numberFormat
int consoleCursorColumn(const Console& console);          // 1 while the wrap is pending

const Cell& cellAt(const Console& console, int row, int column);

// A number as the screen writes it: "-" or a space, the digits, one trailing space.
std::string numberFormat(double value);

// One row's glyphs as UTF-8, trailing spaces removed.
std::string rowText(const Console& console, int row);

// The whole screen as UTF-8 lines: trailing spaces removed, trailing empty rows dropped.
std::string screenText(const Console& console);

}  // namespace kelvoran
