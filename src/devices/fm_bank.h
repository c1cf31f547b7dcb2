// The FM instrument bank INSTDATA.FMI: 8-character names and 11 register bytes per instrument.
//
// File layout (offsets in bytes, N instruments):
//   offset      size    content
//   0           14      "FMTInstruments" (no terminator)
//   14          2       version 01h 00h
//   16          20      reserved, skipped
//   36          1       N - 1
//   37          8 x N   the names, in instrument order
//   37 + 8N     11 x N  the register sets, in the same order
//
// The 11 register bytes, numbered 1-11 as stored (m modulator, c carrier operator):
//   byte  register     bits
//   1     20h + m      tremolo 7, vibrato 6, sustaining 5, key-scale rate 4, multiple 0-3
//   2     20h + c      the same for the carrier
//   3     40h + m      key-scale level 6-7, total level (attenuation) 0-5
//   4     40h + c      the same for the carrier (never written: velocity sets it)
//   5     60h + m      attack rate 4-7, decay rate 0-3
//   6     60h + c      the same for the carrier
//   7     80h + m      sustain level 4-7, release rate 0-3
//   8     80h + c      the same for the carrier
//   9     E0h + m      waveform 0-2
//   10    E0h + c      the same for the carrier
//   11    C0h + voice  outputs 4-7 (4-5 replaced when written), feedback 1-3, connection 0
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvoran {

struct Player;

struct FmInstrument {
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 11> registers{};
  bool operator==(const FmInstrument&) const = default;
};

// Records 1-N hold the file's instruments; record 0 and the rest stay all zero.
using FmBank = std::array<FmInstrument, 129>;

inline constexpr const char* fmBankFileName = "INSTDATA.FMI";

void loadFmBank(Player& player);

// The 8 name bytes of a bank record, exactly as stored (code page 437).
std::string fmInstrumentName(const Player& player, int record);

}  // namespace kelvoran
