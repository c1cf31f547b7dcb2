// GENMIDI banks ("#OPL_II#"), as a bare lump or .op2 file: 175 instruments, the 128 General
// MIDI programs and then the percussion notes 35-81, followed by their names.
//
//   offset          size        content
//   0               8           "#OPL_II#"
//   8               36 x 175    the instruments
//   8 + 36 x 175    32 x 175    the names, each ended by a zero byte
//
// One instrument (36 bytes):
//   0   2   flags (little-endian): 01h fixed note, 04h double voice
//   2   1   fine tuning of the second voice: 128 none, each 2 a 32nd of a semitone
//   3   1   the fixed note
//   4   16  first voice
//   20  16  second voice
//
// One voice (16 bytes), with the register each byte is for:
//   0 modulator 20h   1 modulator 60h   2 modulator 80h   3 modulator E0h
//   4 modulator key-scale level (40h bits 6-7, in place)   5 modulator level (40h bits 0-5)
//   6 feedback and connection (C0h)
//   7 carrier 20h     8 carrier 60h     9 carrier 80h     10 carrier E0h
//   11 carrier key-scale level   12 carrier level   13 unused
//   14  2   note offset, signed little-endian
//
// The driver these banks are made for plays its note n at MIDI's note n + 12 (its note 57 is
// 440 Hz at multiple 1), and the offsets and fixed notes are written against that table. So
// against MIDI pitch a note offset is the offset + 12, and a fixed note is the note + 12; the
// driver adds no offset to a fixed note.
#include <array>

#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::size_t signatureSize = 8;
constexpr std::size_t instrumentCount = 175;
constexpr std::size_t instrumentSize = 36;
constexpr std::size_t nameSize = 32;
constexpr std::size_t instrumentsOffset = signatureSize;
constexpr std::size_t namesOffset = instrumentsOffset + instrumentCount * instrumentSize;
constexpr std::size_t bankSize = namesOffset + instrumentCount * nameSize;
constexpr std::size_t melodicCount = 128;
constexpr int firstPercussionNote = 35;

constexpr int fixedNoteFlag = 0x01;
constexpr int doubleVoiceFlag = 0x04;
constexpr std::size_t fineTuningOffset = 2;
constexpr std::size_t fixedNoteOffset = 3;
constexpr std::size_t firstVoiceOffset = 4;
constexpr std::size_t voiceSize = 16;
constexpr std::size_t secondVoiceOffset = firstVoiceOffset + voiceSize;
constexpr std::size_t voiceNoteOffset = 14;
constexpr std::size_t noteOffsetOffset = firstVoiceOffset + voiceNoteOffset;
constexpr int driverNoteShift = 12;  // the driver's note n sounds as MIDI's n + 12

// The 40h register from a key-scale level byte and a level byte.
std::uint8_t scaleAndLevel(int scale, int level) {
  return static_cast<std::uint8_t>((scale & 0xC0) | (level & 0x3F));
}

// The 11 register bytes, in the record's order, of the voice at `at`.
std::array<std::uint8_t, 11> voiceRegisters(std::string_view bytes, std::size_t at) {
  const auto v = [&](std::size_t offset) { return static_cast<std::uint8_t>(sourceByte(bytes, at + offset)); };
  const std::uint8_t modulatorLevel = scaleAndLevel(v(4), v(5));
  const std::uint8_t carrierLevel = scaleAndLevel(v(11), v(12));
  return {v(0), v(7), modulatorLevel, carrierLevel, v(1), v(8), v(2), v(9), v(3), v(10), v(6)};
}

// A double voice's second voice, with its pitch against the first: the note offsets' difference
// (none for a fixed note, which neither voice offsets), and the fine tuning, which the driver
// adds as (tuning / 2 - 64) 32nds of a semitone.
void readSecondVoice(std::string_view bytes, std::size_t at, bool fixedNote, SourceInstrument& instrument) {
  instrument.secondRegisters = voiceRegisters(bytes, at + secondVoiceOffset);
  if (!fixedNote) {
    instrument.secondTranspose = static_cast<std::int16_t>(sourceLe16(bytes, at + secondVoiceOffset + voiceNoteOffset)) -
                                 static_cast<std::int16_t>(sourceLe16(bytes, at + noteOffsetOffset));
  }
  instrument.secondDetune = 2 * (sourceByte(bytes, at + fineTuningOffset) / 2 - 64);
}

SourceInstrument readInstrument(std::string_view bytes, std::size_t index) {
  const std::size_t at = instrumentsOffset + index * instrumentSize;
  const auto b = [&](std::size_t offset) { return sourceByte(bytes, at + offset); };
  SourceInstrument instrument;
  instrument.name = sourceName(bytes, namesOffset + index * nameSize, nameSize);
  instrument.registers = voiceRegisters(bytes, at + firstVoiceOffset);
  const int flags = sourceLe16(bytes, at);
  instrument.secondVoice = (flags & doubleVoiceFlag) != 0;
  if (instrument.secondVoice) readSecondVoice(bytes, at, (flags & fixedNoteFlag) != 0, instrument);
  SourcePitch written;
  if ((flags & fixedNoteFlag) != 0) written.fixedNote = b(fixedNoteOffset);
  written.noteOffset = static_cast<std::int16_t>(sourceLe16(bytes, at + noteOffsetOffset));
  if (written.fixedNote) {
    instrument.fixedNote = *written.fixedNote + driverNoteShift;
  } else {
    instrument.noteOffset = written.noteOffset + driverNoteShift;
  }
  instrument.written = written;
  return instrument;
}

}  // namespace

void readOp2Bank(std::string_view bytes, SourceBank& bank) {
  requireLength(bytes, bankSize, "GENMIDI bank");
  for (std::size_t i = 0; i < instrumentCount; ++i) {
    auto& slot =
        i < melodicCount ? bank.programs[i] : bank.drums[firstPercussionNote + (i - melodicCount)];
    bank.put(slot, readInstrument(bytes, i));
  }
}

}  // namespace kelvoran
