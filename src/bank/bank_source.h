// The instruments of a bank in another program's format, as kelvoran-bank reads them before
// they are put into bank records: one two-operator voice each, and what else the source held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvoran {

// A source that cannot be read; the message says why, in a line of its own.
class BankError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SourceInstrument {
  std::string name;                          // as the source names it; may be empty
  std::array<std::uint8_t, 11> registers{};  // in the bank record's order (fm_bank_layout.h)
  // What the source holds and a bank record cannot.
  bool secondVoice = false;   // the second voice of a double-voice instrument
  bool noteOffset = false;    // a transposition of the played note
  bool fixedNote = false;     // a fixed note (the pitch of a percussion sound)
  bool fourOperator = false;  // a four-operator voice, of which the first pair is taken
};

struct SourceBank {
  std::string format;  // names the format in the report: "GENMIDI", "IBK", "SBI", "WOPL"
  int instrumentCount = 0;
  // By General MIDI program, and by note number for the percussion; empty where the source
  // has no instrument (a blank one, or one whose register bytes are all zero).
  std::array<std::optional<SourceInstrument>, 128> programs;
  std::array<std::optional<SourceInstrument>, 128> drums;
};

// The instrument, unless its register bytes are all zero: such an instrument makes no sound,
// and sources use it for an unused slot.
std::optional<SourceInstrument> soundingInstrument(SourceInstrument instrument);

// Reading the little- and big-endian fields of a source; out-of-range offsets throw, as a
// guard behind each reader's own length checks.
inline int sourceByte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}
inline int sourceLe16(std::string_view bytes, std::size_t at) {
  return sourceByte(bytes, at) | sourceByte(bytes, at + 1) << 8;
}
inline int sourceBe16(std::string_view bytes, std::size_t at) {
  return sourceByte(bytes, at) << 8 | sourceByte(bytes, at + 1);
}
inline std::uint32_t sourceLe32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(sourceLe16(bytes, at)) |
         static_cast<std::uint32_t>(sourceLe16(bytes, at + 2)) << 16;
}
// A name field: its bytes up to the first zero byte.
std::string sourceName(std::string_view bytes, std::size_t at, std::size_t size);

// "truncated X: N bytes needed, M found" when the source is shorter than needed.
void requireLength(std::string_view bytes, std::size_t needed, const std::string& what);
// The bytes begin with the format's signature, else the problem is `missing`.
void requireSignature(std::string_view bytes, std::string_view signature, const char* missing);

// The 16-byte instrument block that .sbi files and .ibk banks share, at the given offset.
SourceInstrument readSbiBlock(std::string_view bytes, std::size_t at);

// The readers, one per format; each checks its signature and its length.
SourceBank readOp2Bank(std::string_view bytes);              // a bare GENMIDI lump or .op2 file
SourceBank readWadGenmidi(std::string_view bytes);           // the GENMIDI lump inside a WAD
SourceBank readIbkBank(std::string_view bytes);              // .ibk: 128 melodic instruments
SourceInstrument readSbiInstrument(std::string_view bytes);  // .sbi: one instrument
SourceBank readWoplBank(std::string_view bytes);             // .wopl versions 1-3

}  // namespace kelvoran
