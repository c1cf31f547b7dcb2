// The built-in General MIDI instrument table and drum map.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvoran {

struct Player;

struct GmInstrument {
  std::string name;
  std::int16_t fmNumber = 0;
  double decay = 0;
  float waveform = 0;  // 0 sine, 1 three-level square, anything else silent
  float attack = 0;
};

struct Instruments {
  std::array<GmInstrument, 128> gmInstruments{};
  std::array<std::int16_t, 82> drumMap{};              // notes 35-81 used
  std::array<std::int16_t, 16> channelFmInstrument{};  // by channel 0-15
};

void loadInstrumentTables(Player& player);
void selectProgram(Player& player, int channel, int program);
const std::string& instrumentName(const Player& player, int program);

}  // namespace kelvoran
