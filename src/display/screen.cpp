#include "display/screen.h"

#include "shell/player.h"

namespace kelvoran {

void setColors(Player& player, int fg, int bg) { consoleSetColors(player.console, fg, bg); }
void setForeground(Player& player, int fg) { consoleSetForeground(player.console, fg); }

// Not built yet: the splash and the playing screen are not drawn.
void drawSplash(Player&) {}
void initTrackHistory(Player&) {}
void drawPlayingScreen(Player&) {}

}  // namespace kelvoran
