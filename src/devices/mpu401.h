// The MPU-401 interface in UART mode: channel messages to an external MIDI instrument.
#pragma once

namespace kelvoran {

struct Player;

void mpuStartUp(Player& player);
void mpuNoteOff(Player& player, int channel, int note, int velocity);
void mpuNoteOn(Player& player, int channel, int note, int velocity);
void mpuProgramChange(Player& player, int channel, int program);
void mpuAllNotesOff(Player& player);
// The System Reset byte FFh that the Escape shutdown sends first.
void mpuSystemReset(Player& player);

}  // namespace kelvoran
