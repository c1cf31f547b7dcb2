/*
 * Keeps a text screen in memory: a grid of cells, a cursor counted from 1, and the current
 * colours, which are stored with each character written. Filling the last column only sets
 * wrapPending; the move to the next row, and any scroll, waits for another character or a line
 * end. rowText and screenText turn the grid back into UTF-8.
 */
#include "platform/console.h"

#include <cmath>
#include <cstdio>

#include "platform/cp437.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

Cell& cellRef(Console& c, int row, int column) {
  return c.cells[static_cast<std::size_t>((row - 1) * Console::Columns + (column - 1))];
}

void scrollUp(Console& c) {
  // Goes from the top down, so each row is copied upwards before it is overwritten itself.
  for (int r = 1; r < Console::Rows; ++r) {
    for (int col = 1; col <= Console::Columns; ++col) cellRef(c, r, col) = cellRef(c, r + 1, col);
  }
  for (int col = 1; col <= Console::Columns; ++col) {
    cellRef(c, Console::Rows, col) = Cell{' ', c.fg, c.bg};
  }
}

void nextRow(Console& c) {
  c.column = 1;
  // Clearing this makes a line end after a full row move down one row, not two.
  c.wrapPending = false;
  if (c.row == Console::Rows) {
    scrollUp(c);
  } else {
    ++c.row;
  }
}

}  // namespace

void consoleClear(Console& c) {
  c.cells.fill(Cell{' ', c.fg, c.bg});
  c.row = 1;
  c.column = 1;
  c.wrapPending = false;
}

void consoleLocate(Console& c, int row, int column) {
  if (row < 1 || row > Console::Rows || column < 1 || column > Console::Columns) {
    fatal("cursor position " + std::to_string(row) + "," + std::to_string(column) +
          " is outside the screen");
  }
  c.row = row;
  c.column = column;
  c.wrapPending = false;
}

void consoleLocateColumn(Console& c, int column) { consoleLocate(c, c.row, column); }

void consoleSetColors(Console& c, int fg, int bg) {
  // Out-of-range colours wrap instead of failing: foreground 17 becomes 1, and so does background
  // 9.
  c.fg = static_cast<std::uint8_t>(fg & 15);
  c.bg = static_cast<std::uint8_t>(bg & 7);
}

void consoleSetForeground(Console& c, int fg) { c.fg = static_cast<std::uint8_t>(fg & 15); }

void consoleWrite(Console& c, std::string_view text) {
  for (char ch : text) {
    if (c.wrapPending) nextRow(c);
    cellRef(c, c.row, c.column) = Cell{static_cast<std::uint8_t>(ch), c.fg, c.bg};
    if (c.column == Console::Columns) {
      c.wrapPending = true;
    } else {
      ++c.column;
    }
  }
}

void consoleLineEnd(Console& c) { nextRow(c); }

void consoleWriteLine(Console& c, std::string_view text) {
  consoleWrite(c, text);
  consoleLineEnd(c);
}

void consoleWriteNumber(Console& c, double value) { consoleWrite(c, numberFormat(value)); }

// With a wrap pending, the next character lands in column 1, although c.column still holds the
// last column.
int consoleCursorColumn(const Console& c) { return c.wrapPending ? 1 : c.column; }

const Cell& cellAt(const Console& c, int row, int column) {
  return c.cells[static_cast<std::size_t>((row - 1) * Console::Columns + (column - 1))];
}

std::string numberFormat(double value) {
  std::string digits;
  const double magnitude = std::fabs(value);
  // Whole values below 1e15 keep all their digits: 12345678 gives " 12345678 ", where %.7g would
  // give 1.234568e+07. Others are rounded to seven digits, so -2.5 gives "-2.5 ".
  if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
    digits = std::to_string(static_cast<long long>(magnitude));
  } else {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", magnitude);
    digits = buffer;
  }
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string rowText(const Console& c, int row) {
  std::string line;
  for (int col = 1; col <= Console::Columns; ++col) {
    appendUtf8(line, cp437ToUnicode(cellAt(c, row, col).glyph));
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string screenText(const Console& c) {
  // Empty rows are dropped at the bottom only; a blank screen gives an empty text.
  int last = Console::Rows;
  while (last > 0 && rowText(c, last).empty()) --last;
  std::string text;
  for (int row = 1; row <= last; ++row) text += rowText(c, row) + "\n";
  return text;
}

}  // namespace kelvoran
