// The splash and the playing screen, and the two colour procedures every drawing step uses.
#pragma once

#include <string>

namespace kelvoran {

struct Console;

void setColors(Console& console, int fg, int bg);
void setForeground(Console& console, int fg);
void drawSplash(Console& console);
void drawPlayingScreen(Console& console);

// Texts of the playing screen that the live display draws again, as code page 437 bytes.
// A channel row as first drawn (80 characters).
const std::string& channelRowTemplate();
// The same row after a program change: the OUTPUT column (39-47) blank.
const std::string& programRowTemplate();
// The first 36 columns of the key-help row (row 24).
const std::string& keyHelpText();

}  // namespace kelvoran
