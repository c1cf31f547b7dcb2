// Single instruments in .sbi files, and the 16-byte instrument block they share with .ibk
// banks.
//
//   offset  size  content
//   0       4     "SBI" and 1Ah
//   4       32    the name, ended by a zero byte
//   36      16    the instrument block
//
// The instrument block: bytes 0-10 are the registers in the bank record's own order
// (modulator 20h, carrier 20h, 40h, 40h, 60h, 60h, 80h, 80h, E0h, E0h, then C0h); then
//   11-15 reserved: some editors keep a percussion voice, a transposition or a pitch there,
//         but the format defines none, so they are not read.
#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::size_t nameOffset = 4;  // after the signature
constexpr std::size_t nameSize = 32;
constexpr std::size_t blockOffset = nameOffset + nameSize;
constexpr std::size_t blockSize = 16;

}  // namespace

SourceInstrument readSbiBlock(std::string_view bytes, std::size_t at) {
  SourceInstrument instrument;
  for (std::size_t k = 0; k < instrument.registers.size(); ++k) {
    instrument.registers[k] = static_cast<std::uint8_t>(sourceByte(bytes, at + k));
  }
  return instrument;
}

void readSbiFile(std::string_view bytes, SourceBank& bank) {
  requireLength(bytes, blockOffset + blockSize, "SBI instrument");
  SourceInstrument instrument = readSbiBlock(bytes, blockOffset);
  instrument.name = sourceName(bytes, nameOffset, nameSize);
  bank.put(bank.programs[0], std::move(instrument));
}

}  // namespace kelvoran
