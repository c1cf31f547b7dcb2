// The FM instrument bank INSTDATA.FMI: 8-character names and 11 register bytes per instrument,
// in the layout of devices/fm_bank_layout.h.
#pragma once

#include <filesystem>
#include <string>

#include "devices/fm_bank_layout.h"

namespace kelvoran {

struct Console;

inline constexpr const char* fmBankFileName = "INSTDATA.FMI";

// Reads the bank at `path` (the screen is cleared after); refuses a file that is no bank with
// a message on the screen.
FmBank loadFmBank(Console& console, const std::filesystem::path& path);

// The 8 name bytes of a bank record, exactly as stored (code page 437).
std::string fmInstrumentName(const FmBank& bank, int record);

}  // namespace kelvoran
