// The FM instrument bank INSTDATA.FMI: 8-character names and 11 register bytes per instrument.
#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

struct Player;

struct FmInstrument {
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 11> registers{};
};

// Records 1-N hold the file's instruments; record 0 and the rest stay all zero.
using FmBank = std::array<FmInstrument, 129>;

inline constexpr const char* fmBankFileName = "INSTDATA.FMI";

void loadFmBank(Player& player);

}  // namespace kelvoran
