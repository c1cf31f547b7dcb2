// The FM instrument bank INSTDATA.FMI: 8-character names and 11 register bytes per instrument,
// in the layout of devices/fm_bank_layout.h.
#pragma once

#include <string>

#include "devices/fm_bank_layout.h"

namespace kelvoran {

struct Player;

inline constexpr const char* fmBankFileName = "INSTDATA.FMI";

void loadFmBank(Player& player);

// The 8 name bytes of a bank record, exactly as stored (code page 437).
std::string fmInstrumentName(const Player& player, int record);

}  // namespace kelvoran
