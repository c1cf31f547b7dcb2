// .wopl banks, versions 1-3: melodic bank 0 gives the programs, percussion bank 0 the drum
// notes (an instrument per note number). Multi-byte numbers are big-endian except the version.
//
// Header:
//   offset  size  content
//   0       11    "WOPL3-BANK" and a zero byte
//   11      2     version 1-3, little-endian
//   13      2     M, the number of melodic banks
//   15      2     P, the number of percussion banks
//   17      1     global flags (deep tremolo, deep vibrato)
//   18      1     volume model
//   19            from version 2: 34 bytes of name and bank number per bank, M + P times
// then 128 instruments per melodic bank, then 128 per percussion bank, each 62 bytes (66 from
// version 3, with two delays at the end).
//
// One instrument:
//   0   32  the name, ended by a zero byte
//   32  2   note offset of the first voice, signed: semitones added to the note played
//   34  2   note offset of the second voice, signed
//   36  1   velocity offset     37  1  second voice detune, signed, 64ths of a semitone
//   38  1   percussion key number: the note a percussion instrument plays, 0 the note itself
//   39  1   flags: 01h four operators, 02h two voices, 04h blank (no sound)
//   40  1   feedback and connection (C0h) of the first voice   41  1  of the second
//   42  20  four operators of 5 bytes (20h, 40h, 60h, 80h, E0h): the first voice's carrier,
//           its modulator, then the second voice's carrier and modulator
#include <array>

#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::size_t headerSize = 19;
constexpr std::size_t bankMetaSize = 34;
constexpr int lastVersion = 3;
constexpr std::size_t instrumentsPerBank = 128;

constexpr int fourOperatorFlag = 0x01;
constexpr int twoVoiceFlag = 0x02;
constexpr int blankFlag = 0x04;
constexpr std::size_t noteOffsetAt = 32;
constexpr std::size_t percussionKeyAt = 38;
constexpr std::size_t flagsAt = 39;
constexpr std::size_t secondNoteOffsetAt = 34;
constexpr std::size_t secondDetuneAt = 37;
constexpr std::size_t carrierOffset = 42;
constexpr std::size_t modulatorOffset = 47;
constexpr std::size_t secondCarrierOffset = 52;
constexpr std::size_t secondModulatorOffset = 57;

std::size_t instrumentSize(int version) { return version >= 3 ? 66 : 62; }

SourceInstrument readInstrument(std::string_view bytes, std::size_t at, bool percussion) {
  const auto op = [&](std::size_t base, std::size_t reg) {
    return static_cast<std::uint8_t>(sourceByte(bytes, at + base + reg));
  };
  // The 11 bytes of one voice: its modulator and carrier, and its C0h byte.
  const auto voiceRegisters = [&](std::size_t m, std::size_t c, std::size_t voiceAt) {
    const auto voice = static_cast<std::uint8_t>(sourceByte(bytes, at + voiceAt));
    return std::array<std::uint8_t, 11>{op(m, 0), op(c, 0), op(m, 1), op(c, 1), op(m, 2), op(c, 2),
                                        op(m, 3), op(c, 3), op(m, 4), op(c, 4), voice};
  };
  SourceInstrument instrument;
  instrument.name = sourceName(bytes, at, 32);
  instrument.registers = voiceRegisters(modulatorOffset, carrierOffset, 40);
  const int flags = sourceByte(bytes, at + flagsAt);
  instrument.fourOperator = (flags & fourOperatorFlag) != 0;
  instrument.secondVoice = !instrument.fourOperator && (flags & twoVoiceFlag) != 0;
  instrument.noteOffset = static_cast<std::int16_t>(sourceBe16(bytes, at + noteOffsetAt));
  if (instrument.fourOperator || instrument.secondVoice) {
    instrument.secondRegisters = voiceRegisters(secondModulatorOffset, secondCarrierOffset, 41);
  }
  // Four operators sound at the first pair's frequency; a double voice has its own pitch.
  if (instrument.secondVoice) {
    instrument.secondTranspose =
        static_cast<std::int16_t>(sourceBe16(bytes, at + secondNoteOffsetAt)) - instrument.noteOffset;
    instrument.secondDetune = sourceSignedByte(bytes, at + secondDetuneAt);
  }
  // Only a percussion instrument plays its key number; 0 there means the note played.
  const int key = sourceByte(bytes, at + percussionKeyAt);
  if (percussion && key != 0) instrument.fixedNote = key;
  return instrument;
}

std::optional<SourceInstrument> readSlot(std::string_view bytes, std::size_t at, bool percussion) {
  if ((sourceByte(bytes, at + flagsAt) & blankFlag) != 0) return std::nullopt;
  return readInstrument(bytes, at, percussion);
}

}  // namespace

void readWoplBank(std::string_view bytes, SourceBank& bank) {
  requireLength(bytes, headerSize, "WOPL header");
  const int version = sourceLe16(bytes, 11);
  if (version < 1 || version > lastVersion) {
    throw BankError("WOPL version " + std::to_string(version) + " is not one of 1-3");
  }
  const std::size_t melodicBanks = static_cast<std::size_t>(sourceBe16(bytes, 13));
  const std::size_t percussionBanks = static_cast<std::size_t>(sourceBe16(bytes, 15));
  const std::size_t meta = version >= 2 ? bankMetaSize * (melodicBanks + percussionBanks) : 0;
  const std::size_t size = instrumentSize(version);
  const std::size_t first = headerSize + meta;
  const std::size_t needed = first + size * instrumentsPerBank * (melodicBanks + percussionBanks);
  if (bytes.size() < needed) {
    throw BankError("the WOPL header's " + std::to_string(melodicBanks) + " melodic and " +
                    std::to_string(percussionBanks) + " percussion banks need " +
                    std::to_string(needed) + " bytes, the file has " +
                    std::to_string(bytes.size()));
  }
  const std::size_t percussionStart = first + size * instrumentsPerBank * melodicBanks;
  for (std::size_t i = 0; i < instrumentsPerBank && melodicBanks > 0; ++i) {
    bank.put(bank.programs[i], readSlot(bytes, first + size * i, false));
  }
  for (std::size_t i = 0; i < instrumentsPerBank && percussionBanks > 0; ++i) {
    bank.put(bank.drums[i], readSlot(bytes, percussionStart + size * i, true));
  }
}

}  // namespace kelvoran
