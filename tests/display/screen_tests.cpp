// The splash and the playing screen, cell by cell against golden dumps.
#include "display/screen.h"

#include <gtest/gtest.h>

#include "display/live_display.h"
#include "display/screen_dump.h"
#include "platform/cp437.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

TEST(Splash, DrawsTheBoxAndLoadingLinesAndLeavesWhiteOnBlackAtRow16) {
  test::TestRun t;
  kelvoran::Run& p = t.run();
  consoleSetColors(p.console, 4, 2);  // the splash clears in light grey on black regardless
  drawSplash(p.console);
  test::expectScreenMatches(p.console, "splash.txt");
  // The bank's refusal messages appear here, in these colours.
  EXPECT_EQ((std::pair{p.console.row, p.console.column}), (std::pair{16, 1}));
  EXPECT_EQ((std::pair{p.console.fg, p.console.bg}), (std::pair<std::uint8_t, std::uint8_t>{15, 0}));
}

TEST(Splash, BannerUsesOnlyBlockGlyphsWithTwoBlankColumnsEachSide) {
  test::TestRun t;
  drawSplash(t.run().console);
  const std::string allowed = cp437("█▄▀ ");
  for (int row = 4; row <= 8; ++row) {
    for (int column = 10; column <= 67; ++column) {
      const Cell& cell = cellAt(t.run().console, row, column);
      EXPECT_NE(allowed.find(static_cast<char>(cell.glyph)), std::string::npos) << row << "," << column;
      if (column < 12 || column > 65) {
        EXPECT_EQ(cell.glyph, ' ') << row << "," << column;
      }
    }
  }
}

TEST(TrackHistory, StartsWithMarkersInTheLastCharacter) {
  const auto h = initialTrackHistory();
  EXPECT_EQ(cp437ToUtf8(h[0]), "────────────────────↓");
  for (std::size_t n = 1; n <= 16; ++n) EXPECT_EQ(cp437ToUtf8(h[n]), "                    │") << n;
}

TEST(PlayingScreen, DrawsAll25RowsWithoutScrolling) {
  test::TestRun t;
  kelvoran::Run& p = t.run();
  drawSplash(p.console);
  p.display.initTrackHistory();
  drawPlayingScreen(p.console);
  test::expectScreenMatches(p.console, "playing_screen.txt");
  // Rows 24 and 25 were written to their last column without a line end.
  EXPECT_TRUE(p.console.wrapPending);
  EXPECT_EQ(p.console.row, 25);
  EXPECT_EQ((std::pair{p.console.fg, p.console.bg}), (std::pair<std::uint8_t, std::uint8_t>{0, 1}));
}

}  // namespace
}  // namespace kelvoran
