// Meta events (status FFh) and system-exclusive events (F0h, F7h).
#pragma once

namespace kelvoran {

struct Player;

void metaEvent(Player& player);
// A system-exclusive event of status F0h or F7h: its bytes are read past, and with General
// MIDI playback handed to the device.
void sysExEvent(Player& player, int status);

}  // namespace kelvoran
