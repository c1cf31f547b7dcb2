/*
 * Converts a bank file's bytes to an FmBank and back, and works out the note a record sounds.
 * Reading goes front to back: the signature and version, the records, then a table looked for
 * right behind them, whose place follows from the record count. Writing emits the same sections in
 * that order and picks the table from what the records hold.
 */
#include "devices/fm_bank_layout.h"

#include <algorithm>

namespace kelvoran {
namespace {

// Bytes past the end read as zeros.
std::uint8_t byteAt(std::string_view bytes, std::size_t offset) {
  // The cast keeps bytes from 80h up positive where char is signed.
  return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
}

FmNotePitch pitchEntry(std::string_view bytes, std::size_t at) {
  FmNotePitch pitch;
  const int transpose = byteAt(bytes, at);  // signed: two's complement
  // FEh is 254, which becomes -2; 7Fh stays 127.
  pitch.transpose = transpose >= 0x80 ? transpose - 0x100 : transpose;
  const std::uint8_t fixed = byteAt(bytes, at + 1);
  // BCh gives note 60, while 3Ch lacks the bit and leaves fixedNote at -1.
  if ((fixed & fmBankFile::fixedNoteBit) != 0) pitch.fixedNote = fixed & 0x7F;
  return pitch;
}

int signedByte(std::string_view bytes, std::size_t at) {
  const int byte = byteAt(bytes, at);
  return byte >= 0x80 ? byte - 0x100 : byte;
}

FmSecondVoice secondVoiceEntry(std::string_view bytes, std::size_t at) {
  FmSecondVoice second;
  const std::uint8_t kind = byteAt(bytes, at);
  // Tested before the cast, so that kind holds only values the enum names.
  if (kind > static_cast<std::uint8_t>(FmVoiceKind::DoubleVoice)) return second;  // unknown: none
  second.kind = static_cast<FmVoiceKind>(kind);
  if (second.kind == FmVoiceKind::Single) return second;
  second.transpose = signedByte(bytes, at + 1);
  second.detune = signedByte(bytes, at + 2);
  for (std::size_t k = 0; k < second.registers.size(); ++k) second.registers[k] = byteAt(bytes, at + 3 + k);
  return second;
}

// The table after the records, when the file holds one of its two signatures there.
bool readPitchTable(std::string_view bytes, FmBankContents& contents) {
  using namespace fmBankFile;
  // At this point bytesNeeded is the end of the records, so the caller must have set it first.
  const std::size_t start = contents.bytesNeeded;
  // substr throws when the start lies past the end; a start equal to the size gives an empty view,
  // which matches neither signature.
  if (start > bytes.size()) return false;
  const std::string_view signature = bytes.substr(start, pitchSignature.size());
  const bool voices = signature == voiceSignature;
  if (signature != pitchSignature && !voices) return false;
  const std::size_t entries = start + pitchSignature.size();
  const std::size_t entrySize = voices ? voiceEntrySize : pitchEntrySize;
  for (int record = 1; record <= contents.declared && record <= lastRecord; ++record) {
    const std::size_t at = entries + entrySize * static_cast<std::size_t>(record - 1);
    FmInstrument& target = contents.bank[static_cast<std::size_t>(record)];
    target.pitch = pitchEntry(bytes, at);
    if (voices) target.second = secondVoiceEntry(bytes, at + pitchEntrySize);
  }
  // Counts every declared record, also those past 128 that the loop skips: 200 with voices need 37
  // + 3800 + 8 + 3200 = 7045 bytes, even if the file is shorter.
  contents.bytesNeeded = entries + entrySize * static_cast<std::size_t>(contents.declared);
  return true;
}

bool needsPitchTable(const FmBank& bank, int count) {
  // Record 0 is skipped, and a count above 128 would run past the array.
  return std::any_of(bank.begin() + 1, bank.begin() + 1 + count,
                     [](const FmInstrument& r) { return r.pitch != FmNotePitch{}; });
}

bool needsVoiceTable(const FmBank& bank, int count) {
  return std::any_of(bank.begin() + 1, bank.begin() + 1 + count,
                     [](const FmInstrument& r) { return r.second.kind != FmVoiceKind::Single; });
}

}  // namespace

int fmSoundingNote(const FmNotePitch& pitch, int note) {
  // The result is not clamped: note 127 with transpose 12 gives 139.
  return (pitch.fixedNote >= 0 ? pitch.fixedNote : note) + pitch.transpose;
}

std::size_t mostFmBankBytes() {
  using namespace fmBankFile;
  const auto most = static_cast<std::size_t>(mostDeclared);
  // Comes to 37 + 4864 + 8 + 4096 = 9005 bytes.
  return namesOffset + (nameSize + registerSetSize) * most + voiceSignature.size() +
         voiceEntrySize * most;
}

FmBankContents readFmBankBytes(std::string_view bytes) {
  using namespace fmBankFile;
  const auto at = [bytes](std::size_t offset) { return byteAt(bytes, offset); };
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
  // The count byte 0 means one record and FFh means 256, so a bank is never empty.
  const int n = at(countOffset) + 1;
  contents.declared = n;
  contents.bytesNeeded = namesOffset + (nameSize + registerSetSize) * static_cast<std::size_t>(n);
  // The register sets follow all N names, not just the 128 kept: with N = 200 they start at 1637.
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
  contents.pitchTable = readPitchTable(bytes, contents);
  return contents;
}

std::string fmBankFileBytes(const FmBank& bank, int count) {
  using namespace fmBankFile;
  std::string out(signature);
  out += static_cast<char>(versionMajor);
  out += static_cast<char>(versionMinor);
  out += std::string(reservedBytes, '\0');
  // A count of 0 would be stored as FFh and read back as 256 records.
  out += static_cast<char>(count - 1);
  for (int record = 1; record <= count; ++record) {
    const auto& name = bank[static_cast<std::size_t>(record)].name;
    out.append(name.begin(), name.end());
  }
  for (int record = 1; record <= count; ++record) {
    const auto& registers = bank[static_cast<std::size_t>(record)].registers;
    out.append(registers.begin(), registers.end());
  }
  // The voice table is considered first because its entries carry the pitch bytes too, so one
  // table serves both needs.
  const bool voices = needsVoiceTable(bank, count);
  if (!voices && !needsPitchTable(bank, count)) return out;
  out += voices ? voiceSignature : pitchSignature;
  for (int record = 1; record <= count; ++record) {
    const FmInstrument& instrument = bank[static_cast<std::size_t>(record)];
    const FmNotePitch& pitch = instrument.pitch;
    out += static_cast<char>(static_cast<std::int8_t>(pitch.transpose));
    // Fixed note 0 is written as 80h, which keeps it apart from 00h for none.
    out += static_cast<char>(pitch.fixedNote >= 0 ? fixedNoteBit | pitch.fixedNote : 0);
    if (!voices) continue;
    const FmSecondVoice& second = instrument.second;
    // Records without a second voice are written in full as well, because the reader finds each
    // entry by multiplying the 16-byte size.
    out += static_cast<char>(second.kind);
    out += static_cast<char>(static_cast<std::int8_t>(second.transpose));
    out += static_cast<char>(static_cast<std::int8_t>(second.detune));
    out.append(second.registers.begin(), second.registers.end());
  }
  return out;
}

}  // namespace kelvoran
