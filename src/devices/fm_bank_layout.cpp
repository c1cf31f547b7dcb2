#include "devices/fm_bank_layout.h"

namespace kelvoran {

FmBankContents readFmBankBytes(std::string_view bytes) {
  using namespace fmBankFile;
  const auto at = [bytes](std::size_t offset) -> std::uint8_t {
    return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
  };
  FmBankContents contents;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (at(i) != static_cast<std::uint8_t>(signature[i])) {
      contents.check = FmBankCheck::WrongSignature;
      return contents;
    }
  }
  if (at(versionOffset) != versionMajor || at(versionOffset + 1) != versionMinor) {
    contents.check = FmBankCheck::WrongVersion;
    return contents;
  }
  const int n = at(countOffset) + 1;
  contents.declared = n;
  contents.bytesNeeded = namesOffset + (nameSize + registerSetSize) * static_cast<std::size_t>(n);
  const std::size_t registersOffset = namesOffset + nameSize * static_cast<std::size_t>(n);
  for (int record = 1; record <= n && record <= lastRecord; ++record) {
    const auto index = static_cast<std::size_t>(record - 1);
    FmInstrument& target = contents.bank[static_cast<std::size_t>(record)];
    for (std::size_t k = 0; k < nameSize; ++k) {
      target.name[k] = at(namesOffset + nameSize * index + k);
    }
    for (std::size_t k = 0; k < registerSetSize; ++k) {
      target.registers[k] = at(registersOffset + registerSetSize * index + k);
    }
  }
  return contents;
}

std::string fmBankFileBytes(const FmBank& bank, int count) {
  using namespace fmBankFile;
  std::string out(signature);
  out += static_cast<char>(versionMajor);
  out += static_cast<char>(versionMinor);
  out += std::string(reservedBytes, '\0');
  out += static_cast<char>(count - 1);
  for (int record = 1; record <= count; ++record) {
    const auto& name = bank[static_cast<std::size_t>(record)].name;
    out.append(name.begin(), name.end());
  }
  for (int record = 1; record <= count; ++record) {
    const auto& registers = bank[static_cast<std::size_t>(record)].registers;
    out.append(registers.begin(), registers.end());
  }
  return out;
}

}  // namespace kelvoran
