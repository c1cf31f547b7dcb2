// The instruments of a bank in another program's format, as kelvoran-bank reads them before
// they are put into bank records: one two-operator voice each, its second voice or pair when it
// has one, and what else the source held.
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

// A note offset and a fixed note: semitones added to the note played, and the note a
// percussion sound plays whatever note selects it.
struct SourcePitch {
  int noteOffset = 0;
  std::optional<int> fixedNote{};
  bool operator==(const SourcePitch&) const = default;
};

struct SourceInstrument {
  std::string name;                          // as the source names it; may be empty
  std::array<std::uint8_t, 11> registers{};  // in the bank record's order (fm_bank_layout.h)
  // The pitch the source gives the voice, against MIDI's notes.
  int noteOffset = 0;
  std::optional<int> fixedNote{};
  // The pitch as the source writes it, where its notes are not MIDI's (GENMIDI's); the
  // report shows both.
  std::optional<SourcePitch> written{};
  // What else the source holds: a second voice or pair.
  bool secondVoice = false;   // the second voice of a double-voice instrument
  bool fourOperator = false;  // a four-operator voice, of which the first pair is taken
  // The second voice's (or pair's) register bytes, in the record's order; for a double voice
  // also its pitch against the first voice's: semitones, and 64ths of a semitone of detune.
  std::array<std::uint8_t, 11> secondRegisters{};
  int secondTranspose = 0;
  int secondDetune = 0;
};

// How many of the source's instruments carry each of these, used by a record or not.
struct SourceTally {
  int noteOffsets = 0;
  int fixedNotes = 0;
  int secondVoices = 0;
  int fourOperators = 0;
  SourceTally& operator+=(const SourceTally& more);
};

struct SourceBank {
  std::string format;  // names the format in the report: "GENMIDI", "IBK", "SBI", "WOPL"
  int instrumentCount = 0;
  SourceTally tally;
  // By General MIDI program, and by note number for the percussion; empty where the source
  // has no instrument (a blank one, or one whose register bytes are all zero).
  std::array<std::optional<SourceInstrument>, 128> programs;
  std::array<std::optional<SourceInstrument>, 128> drums;

  // One instrument slot of the source, nothing for a blank one: counted, and the instrument
  // kept in the program or drum slot unless it makes no sound.
  void put(std::optional<SourceInstrument>& slot, std::optional<SourceInstrument> instrument);
};

// The pitch as the source writes it.
SourcePitch writtenPitch(const SourceInstrument& instrument);

// The instrument, unless its register bytes are all zero: such an instrument makes no sound,
// and sources use it for an unused slot.
std::optional<SourceInstrument> soundingInstrument(SourceInstrument instrument);

// Reading the little- and big-endian fields of a source; out-of-range offsets throw, as a
// guard behind each reader's own length checks.
inline int sourceByte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}
// A byte read as a two's-complement number, -128 to 127.
inline int sourceSignedByte(std::string_view bytes, std::size_t at) {
  const int byte = sourceByte(bytes, at);
  return byte >= 0x80 ? byte - 0x100 : byte;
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

// The 16-byte instrument block that .sbi files and .ibk banks share, at the given offset.
SourceInstrument readSbiBlock(std::string_view bytes, std::size_t at);

// The readers, one per format, each called once its signature has been found (bank_import.h):
// they check the length and put every instrument slot into the bank.
void readOp2Bank(std::string_view bytes, SourceBank& bank);     // a bare GENMIDI lump or .op2
void readWadGenmidi(std::string_view bytes, SourceBank& bank);  // the GENMIDI lump of a WAD
void readIbkBank(std::string_view bytes, SourceBank& bank);     // .ibk: 128 melodic instruments
void readSbiFile(std::string_view bytes, SourceBank& bank);     // .sbi: one instrument, program 0
void readWoplBank(std::string_view bytes, SourceBank& bank);    // .wopl versions 1-3

}  // namespace kelvoran
