// .ibk banks: 128 instruments for the General MIDI programs, no percussion.
//
//   offset  size      content
//   0       4         "IBK" and 1Ah
//   4       16 x 128  the instrument blocks, as in an .sbi file (sbi_reader.cpp)
//   2052    9 x 128   the names, each ended by a zero byte
#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::size_t instrumentCount = 128;
constexpr std::size_t blockSize = 16;
constexpr std::size_t nameSize = 9;
constexpr std::size_t blocksOffset = 4;  // after the signature
constexpr std::size_t namesOffset = blocksOffset + instrumentCount * blockSize;
constexpr std::size_t bankSize = namesOffset + instrumentCount * nameSize;

}  // namespace

void readIbkBank(std::string_view bytes, SourceBank& bank) {
  requireLength(bytes, bankSize, "IBK bank");
  for (std::size_t i = 0; i < instrumentCount; ++i) {
    SourceInstrument instrument = readSbiBlock(bytes, blocksOffset + i * blockSize);
    instrument.name = sourceName(bytes, namesOffset + i * nameSize, nameSize);
    bank.put(bank.programs[i], std::move(instrument));
  }
}

}  // namespace kelvoran
