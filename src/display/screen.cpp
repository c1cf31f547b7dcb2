/*
 * Draws the two full-screen pictures, the splash and the playing screen, by sending coloured text
 * to a Console from top to bottom. Box-drawing text is written as UTF-8 literals and goes through
 * cp437() before it is measured or sent, so that one byte stands for one column. Much of the
 * placement relies on where the previous write left the cursor, so the order and the exact width
 * of the rows matter. The row templates and key help are shared with the live display, which draws
 * them again over this fixed picture.
 */
#include "display/screen.h"

#include <array>
#include <string>
#include <string_view>

#include "display/screen_layout.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace kelvoran {
namespace {

// The splash box: nine lines of 58 characters at columns 10-67 of rows 3-11, white on blue.
constexpr int splashColumn = 10;
// The blue box is painted by the background of its characters alone, so each of the nine lines
// must fill the full width, with spaces where there is no text.
constexpr int splashWidth = 58;

// The product name in block letters; every line starts and ends with two spaces.
constexpr const char* bannerLines[5] = {
    "  ▄   ▄  ▄▄▄▄▄  ▄      ▄   ▄   ▄▄▄   ▄▄▄▄    ▄▄▄   ▄   ▄  ",
    "  █ ▄▀   █      █      █   █  █   █  █   █  █   █  ██  █  ",
    "  ██     █▀▀▀   █      █   █  █   █  █▀█▀   █▀▀▀█  █ █ █  ",
    "  █ ▀▄   █      █       █ █   █   █  █  ▀▄  █   █  █  ██  ",
    "  ▀   ▀  ▀▀▀▀▀  ▀▀▀▀▀    ▀     ▀▀▀   ▀   ▀  ▀   ▀  ▀   ▀  ",
};

// Plain ASCII, so it is padded to the box width without passing through cp437().
constexpr const char* splashCredit = "  MIDI and karaoke player for the 80 x 25 text screen";
constexpr const char* loadingLine = "                            L O A D I N G   . . .";
constexpr const char* calibratingLine = "                     (calibrating the meta-delay timer)";

// The playing screen, row by row (rows 3-5 and 22 are the frame of the channel table).
constexpr const char* titleLine = " Kelvoran Sequencer version 3.00";
// Each row of the frame must come to exactly 80 glyphs, because the next one starts where it
// wraps. The junctions stand at columns 4, 25, 38, 48 and 53.
constexpr const char* topBorder =
    "═══╤════════════════════╤════════════╤═════════╤════╤═══════════════════════════";
constexpr const char* headerRow =
    " TR│ VOICE              │ VOLUME     │ OUTPUT  │ CH │ TRACK HISTORY             ";
constexpr const char* separatorRow =
    "───┼────────────────────┼────────────┼─────────┼────┼───────────────────────────";
// There is no junction at column 4 here, as the channel rows above it are blank in that column.
constexpr const char* bottomBorder =
    "════════════════════════╧════════════╧═════════╧════╧═══════════════════════════";
constexpr const char* startDots = "∙∙∙∙∙∙∙∙∙∙∙∙";  // VOLUME columns 26-37 before the first decay
constexpr std::string_view statusCredit = "Made for the MIDI & karaoke fans.";
static_assert(statusCredit.size() == 33, "the credit fills columns 47-79 of the status row");

constexpr int firstChannelRow = layout::firstChannelRow;
constexpr int volumeColumn = layout::barColumn;

// Joins bytes rather than UTF-8, so the result has one byte per column; a count of zero gives an
// empty string.
std::string repeated(std::string_view utf8Glyph, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += cp437(utf8Glyph);
  return out;
}

// Counts bytes, so text with box glyphs has to be converted first. Text longer than the width is
// cut.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

void writeSplashLine(Console& con, const std::string& line) {
  consoleLocateColumn(con, splashColumn);
  consoleWriteLine(con, line);
}

}  // namespace

// Converted once, on the first call; the returned reference stays valid for later redraws.
const std::string& channelRowTemplate() {
  static const std::string text = cp437(
      "    empty ──────────────┼────────────┼─────────┼────┼    VOICE CHANGE     │    ─");
  return text;
}

const std::string& programRowTemplate() {
  static const std::string text = cp437(
      "    empty ──────────────┼────────────┼         ┼────┼    VOICE CHANGE     │    ─");
  return text;
}

const std::string& keyHelpText() {
  static const std::string text = cp437(" [ESC] Exit █ [+] Speed █ [-] Speed ");
  return text;
}

void setColors(Console& console, int fg, int bg) { consoleSetColors(console, fg, bg); }
void setForeground(Console& console, int fg) { consoleSetForeground(console, fg); }

void drawSplash(Console& con) {
  setColors(con, Colour::LightGrey, Colour::Black);
  consoleClear(con);
  setColors(con, Colour::White, Colour::Blue);
  consoleLineEnd(con);
  consoleLineEnd(con);
  writeSplashLine(con, std::string(splashWidth, ' '));
  for (const char* line : bannerLines) writeSplashLine(con, cp437(line));
  // 52 spaces and the six characters of the version make up the 58 of the box.
  writeSplashLine(con, std::string(52, ' ') + "3.00  ");
  writeSplashLine(con, padded(splashCredit, splashWidth));
  writeSplashLine(con, std::string(splashWidth, ' '));
  // The nine box lines leave the cursor on row 12, so these two line ends put the loading text on
  // row 14.
  consoleLineEnd(con);
  consoleLineEnd(con);
  setColors(con, Colour::White, Colour::Black);
  consoleWriteLine(con, loadingLine);
  consoleWriteLine(con, calibratingLine);
}

// Each entry is 21 glyphs, the width of history columns 54-74. Entry 0 belongs to the separator
// row and ends in the arrow; entries 1-16 belong to the channels and end in the column rule.
std::array<std::string, 17> initialTrackHistory() {
  std::array<std::string, 17> history;
  for (std::size_t n = 1; n <= 16; ++n) history[n] = std::string(20, ' ') + cp437("│");
  history[0] = repeated("─", 20) + cp437("↓");
  return history;
}

void drawPlayingScreen(Console& con) {
  setColors(con, Colour::LightGrey, Colour::Black);
  consoleClear(con);

  setColors(con, Colour::White, Colour::Blue);
  consoleLocate(con, 1, 1);
  consoleWriteLine(con, padded(titleLine, Console::Columns));
  setColors(con, Colour::LightGrey, Colour::Black);
  consoleWriteLine(con, " ");

  // 80-character rows without line ends: each lands on the next row through the pending wrap.
  setColors(con, Colour::Black, Colour::LightGrey);
  consoleWrite(con, cp437(topBorder));
  consoleWrite(con, cp437(headerRow));
  consoleWrite(con, cp437(separatorRow));

  // The template fills all 80 columns, but the wrap stays pending, so the cursor can still go back
  // on the same row for the number and the volume dots. Only the line end after the dots moves
  // down: channel 1 is on row 6, channel 16 on row 21.
  for (int n = 1; n <= 16; ++n) {
    setColors(con, Colour::Black, Colour::LightGrey);
    consoleWrite(con, channelRowTemplate());
    consoleLocateColumn(con, 1);
    consoleWriteNumber(con, n);
    consoleLocateColumn(con, volumeColumn);
    setColors(con, Colour::DarkGrey, Colour::Black);
    consoleWriteLine(con, cp437(startDots));
  }

  consoleLocate(con, firstChannelRow + 16, 1);
  setColors(con, Colour::Black, Colour::LightGrey);
  consoleWrite(con, cp437(bottomBorder));

  consoleLocate(con, layout::lyricsRow, 1);
  setColors(con, Colour::White, Colour::Black);
  consoleWriteLine(con, " No Lyrics.");

  consoleLocate(con, layout::keyHelpRow, 1);
  setColors(con, Colour::Black, Colour::LightGrey);
  // 36 columns of help and 44 blocks fill the row. The blocks show in the black foreground colour,
  // which makes columns 37-80 a black stretch.
  consoleWrite(con, keyHelpText() + repeated("█", 44));

  consoleLocate(con, layout::statusRow, 1);
  setColors(con, Colour::Black, Colour::Blue);
  // 9 + 1 + 36 + 33 + 1 = 80 columns. The 36 blanks are columns 11-46, which
  // layout::positionColumn and positionWidth give to the song's position, so they must change
  // together.
  consoleWrite(con, std::string(9, ' ') + cp437("▌") + std::string(36, ' ') +
                        std::string(statusCredit) + " ");
}

}  // namespace kelvoran
