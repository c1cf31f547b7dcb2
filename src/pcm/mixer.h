// Sample synthesis of the wave-file output: one delta time becomes 8-bit samples.
#pragma once

namespace kelvoran {

struct Player;

void renderDelta(Player& player, float deltaTicks);

}  // namespace kelvoran
