// One event step: keyboard, delta time, wait or render, display refresh, one event.
#pragma once

namespace kelvoran {

struct Player;

void eventStep(Player& player);

// Reads one event and executes it.
void dispatchEvent(Player& player);

}  // namespace kelvoran
