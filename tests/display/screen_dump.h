// Whole-screen golden dumps: every cell's glyph and colours, compared with a file under
// tests/display_data/expected/.
//
// Dump layout: 25 text rows of 80 glyphs, each closed by "|" so trailing blanks survive
// editors; then 25 rows of foreground colours and 25 rows of background colours, one hex
// digit per cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "support/file_bytes.h"

namespace kelvoran::test {

inline std::string screenDump(const Console& c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = "text\n";
  std::string fg = "foreground\n";
  std::string bg = "background\n";
  for (int row = 1; row <= Console::Rows; ++row) {
    for (int column = 1; column <= Console::Columns; ++column) {
      const Cell& cell = cellAt(c, row, column);
      appendUtf8(text, cp437ToUnicode(cell.glyph));
      fg += hex[cell.fg & 15];
      bg += hex[cell.bg & 7];
    }
    text += "|\n";
    fg += '\n';
    bg += '\n';
  }
  return text + fg + bg;
}

// Compares the screen with the named golden file. With KELVORAN_UPDATE_GOLDEN=1 in the
// environment the file is written instead, for a reviewer to read and commit.
inline void expectScreenMatches(const Console& c, const std::string& name) {
  const std::string path = std::string(KELVORAN_TEST_DATA) + "/display_data/expected/" + name;
  const std::string actual = screenDump(c);
  const char* update = std::getenv("KELVORAN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << path;
  EXPECT_EQ(actual, readFile(path)) << "screen differs from " << path;
}

}  // namespace kelvoran::test
