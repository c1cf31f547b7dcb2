// The GENMIDI lump of a Doom-engine WAD, found by name in the WAD's directory.
//
//   offset  size  content (little-endian)
//   0       4     "IWAD" or "PWAD"
//   4       4     the number of lumps
//   8       4     the offset of the directory
// The directory: one 16-byte entry per lump, the lump's offset (4), size (4) and name (8,
// zero-padded). Where two lumps have the name, the later one is the one used.
#include "bank/bank_import.h"

namespace kelvoran {
namespace {

constexpr std::size_t headerSize = 12;
constexpr std::size_t entrySize = 16;
constexpr std::size_t nameSize = 8;
constexpr std::string_view lumpName = "GENMIDI";

}  // namespace

void readWadGenmidi(std::string_view bytes, SourceBank& bank) {
  requireLength(bytes, headerSize, "WAD header");
  const std::uint64_t count = sourceLe32(bytes, 4);
  const std::uint64_t directory = sourceLe32(bytes, 8);
  if (directory + count * entrySize > bytes.size()) {
    throw BankError("the WAD's directory of " + std::to_string(count) +
                    " lumps runs past the end of the file");
  }
  std::string_view lump;
  bool found = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory + i * entrySize);
    if (sourceName(bytes, entry + 8, nameSize) != lumpName) continue;
    const std::uint64_t offset = sourceLe32(bytes, entry);
    const std::uint64_t size = sourceLe32(bytes, entry + 4);
    if (offset + size > bytes.size()) {
      throw BankError("truncated GENMIDI lump: it runs past the end of the WAD");
    }
    lump = bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    found = true;
  }
  if (!found) throw BankError("the WAD has no GENMIDI lump");
  try {
    bank = readSourceBytes(lump, SourceFormat::Op2);
  } catch (const BankError& problem) {
    throw BankError(std::string("GENMIDI lump: ") + problem.what());
  }
}

}  // namespace kelvoran
