// Meta events (status FFh) and system-exclusive events (F0h, F7h).
#pragma once

namespace kelvoran {

struct Player;

void metaEvent(Player& player);
void sysExEvent(Player& player);

}  // namespace kelvoran
