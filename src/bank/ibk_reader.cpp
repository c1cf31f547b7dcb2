// .ibk banks: 128 instruments for the General MIDI programs, no percussion.
//
//   offset  size      content
//   0       4         "IBK" and 1Ah
//   4       16 x 128  the instrument blocks, as in an .sbi file (sbi_reader.cpp)
//   2052    9 x 128   the names, each ended by a zero byte
#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::string_view signature("IBK\x1A", 4);
constexpr std::size_t instrumentCount = 128;
constexpr std::size_t blockSize = 16;
constexpr std::size_t nameSize = 9;
constexpr std::size_t blocksOffset = signature.size();
constexpr std::size_t namesOffset = blocksOffset + instrumentCount * blockSize;
constexpr std::size_t bankSize = namesOffset + instrumentCount * nameSize;

}  // namespace

SourceBank readIbkBank(std::string_view bytes) {
  requireSignature(bytes, signature, "not an IBK bank: the signature \"IBK\" 1Ah is missing");
  requireLength(bytes, bankSize, "IBK bank");
  SourceBank bank;
  bank.format = "IBK";
  bank.instrumentCount = static_cast<int>(instrumentCount);
  for (std::size_t i = 0; i < instrumentCount; ++i) {
    SourceInstrument instrument = readSbiBlock(bytes, blocksOffset + i * blockSize);
    instrument.name = sourceName(bytes, namesOffset + i * nameSize, nameSize);
    bank.programs[i] = soundingInstrument(std::move(instrument));
  }
  return bank;
}

}  // namespace kelvoran
