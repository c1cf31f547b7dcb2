// Register access of the OPL3 FM chip: one write routine per register array, reset and
// the FM-mode set-up.
#pragma once

namespace kelvoran {

struct Player;

void oplWrite0(Player& player, int reg, int value);
void oplWrite1(Player& player, int reg, int value);
void oplReset(Player& player);
void oplInitFmMode(Player& player);

}  // namespace kelvoran
