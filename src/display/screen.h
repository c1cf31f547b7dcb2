// The splash and the playing screen, and the two colour procedures every drawing step uses.
#pragma once

namespace kelvoran {

struct Player;

void setColors(Player& player, int fg, int bg);
void setForeground(Player& player, int fg);
void drawSplash(Player& player);
void initTrackHistory(Player& player);
void drawPlayingScreen(Player& player);

}  // namespace kelvoran
