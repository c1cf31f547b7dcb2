// The FM instrument bank INSTDATA.FMI: 8-character names and 11 register bytes per instrument,
// in the layout of devices/fm_bank_layout.h.
#pragma once

#include <filesystem>
#include <string>

#include "devices/fm_bank_layout.h"

namespace kelvoran {

class Notices;

inline constexpr const char* fmBankFileName = "INSTDATA.FMI";

// What loading the bank shows: why a file is refused, or the screen cleared once it is read.
class FmBankScreen {
 public:
  virtual void showBankRefused(const char* message) = 0;
  virtual void showBankLoaded() = 0;

 protected:
  ~FmBankScreen() = default;
};

// Reads the bank at `path` (the screen is cleared after); refuses a file that is no bank with
// a message on the screen, and a notice naming the file and why.
FmBank loadFmBank(FmBankScreen& screen, Notices& notices, const std::filesystem::path& path);

// The 8 name bytes of a bank record, exactly as stored (code page 437).
std::string fmInstrumentName(const FmBank& bank, int record);

}  // namespace kelvoran
