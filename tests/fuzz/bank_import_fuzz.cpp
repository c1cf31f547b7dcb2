// Fuzzes kelvoran-bank's importers: the first byte picks the format (or, above 4, leaves it to
// the signature), the rest is the source. Every source is imported or refused with a
// BankError; an imported bank must read back as written, and show and export must take it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bank/bank_import.h"
#include "bank/bank_mapping.h"
#include "bank/bank_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  if (size == 0) return 0;
  constexpr SourceFormat formats[] = {SourceFormat::Wad, SourceFormat::Op2, SourceFormat::Ibk,
                                      SourceFormat::Sbi, SourceFormat::Wopl};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const SourceFormat format =
      data[0] < std::size(formats) ? formats[data[0]] : sourceFormat(bytes, "source");
  try {
    const ImportedBank imported = importBank(readSourceBytes(bytes, format));
    importReport(imported);
    if (imported.count == 0) return 0;
    if (imported.count > 128) __builtin_trap();
    const std::string file = fmBankFileBytes(imported.bank, imported.count);
    const FmBankContents back = readWholeBank(file);
    if (!(back.bank == imported.bank)) __builtin_trap();
    std::vector<std::string> warnings;
    showBank(back);
    exportBank(back, "fuzz", warnings);
    if (!warnings.empty()) __builtin_trap();  // an import writes only what the text form holds
  } catch (const BankError&) {
  }
  return 0;
}
