// The layout of the FM instrument bank file INSTDATA.FMI, written down once for everything
// that reads or writes one: the player's loader and kelvoran-bank.
//
// File layout (offsets in bytes, N instruments):
//   offset      size    content
//   0           14      "FMTInstruments" (no terminator)
//   14          2       version 01h 00h
//   16          20      reserved, skipped
//   36          1       N - 1
//   37          8 x N   the names, in instrument order
//   37 + 8N     11 x N  the register sets, in the same order
//   37 + 19N    8       optional: "FMTPitch" or "FMTVoice", the start of the table
//   45 + 19N    2 x N   FMTPitch: the pitch of each record, in the same order:
//                         byte 1  transpose: semitones added to the note played, signed
//                         byte 2  fixed note: 80h + note 0-127 plays that note whatever note
//                                 arrives (a percussion sound's pitch); 00h none
//               16 x N  FMTVoice: per record the same two bytes, then its second voice:
//                         byte 3  kind: 0 none; 1 four operators, the second voice being
//                                 operators 3 and 4 on the pair's second channel; 2 a double
//                                 voice, a second two-operator voice keyed with the first
//                         byte 4  the second voice's transpose, semitones added to the first
//                                 voice's note, signed (double voice only)
//                         byte 5  its detune, 64ths of a semitone, signed (double voice only)
//                         6-16    its 11 register bytes, in the order below
//
// A file without the table is a bank of records that play the notes as they arrive; the
// table is for the banks kelvoran-bank imports whose instruments the source pitches otherwise
// (and whose operators' multiples could not simply be scaled by octaves), or that have a
// second voice. A bank is written with the shorter FMTPitch table unless a record has a second
// voice. Only the FM voices read it; what follows the records is never part of them.
//
// The 11 register bytes, numbered 1-11 as stored (m modulator, c carrier operator):
//   byte  register     bits
//   1     20h + m      tremolo 7, vibrato 6, sustaining 5, key-scale rate 4, multiple 0-3
//   2     20h + c      the same for the carrier
//   3     40h + m      key-scale level 6-7, total level (attenuation) 0-5
//   4     40h + c      the same for the carrier (never written: velocity sets it)
//   5     60h + m      attack rate 4-7, decay rate 0-3
//   6     60h + c      the same for the carrier
//   7     80h + m      sustain level 4-7, release rate 0-3
//   8     80h + c      the same for the carrier
//   9     E0h + m      waveform 0-2
//   10    E0h + c      the same for the carrier
//   11    C0h + voice  outputs 4-7 (4-5 replaced when written), feedback 1-3, connection 0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran {

// How a record pitches the notes it plays, from the pitch table; the default plays them as
// they arrive.
struct FmNotePitch {
  int transpose = 0;   // -128 to 127 semitones
  int fixedNote = -1;  // 0-127, or -1 for none
  bool operator==(const FmNotePitch&) const = default;
};

// What a record's second voice is, if it has one.
enum class FmVoiceKind : std::uint8_t { Single, FourOperator, DoubleVoice };

struct FmSecondVoice {
  FmVoiceKind kind = FmVoiceKind::Single;
  int transpose = 0;  // -128 to 127 semitones on the first voice's note (double voice)
  int detune = 0;     // -128 to 127 64ths of a semitone (double voice)
  std::array<std::uint8_t, 11> registers{};
  bool operator==(const FmSecondVoice&) const = default;
};

struct FmInstrument {
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 11> registers{};
  FmNotePitch pitch{};
  FmSecondVoice second{};
  bool operator==(const FmInstrument&) const = default;
};

// The note a record sounds for the note played: its fixed note or the note, transposed.
int fmSoundingNote(const FmNotePitch& pitch, int note);

// Records 1-N hold the file's instruments; record 0 and the rest stay all zero.
using FmBank = std::array<FmInstrument, 129>;

namespace fmBankFile {
inline constexpr std::string_view signature = "FMTInstruments";
inline constexpr std::uint8_t versionMajor = 1;
inline constexpr std::uint8_t versionMinor = 0;
inline constexpr std::size_t versionOffset = 14;
inline constexpr std::size_t reservedBytes = 20;
inline constexpr std::size_t countOffset = 36;
inline constexpr std::size_t namesOffset = 37;
inline constexpr std::size_t nameSize = 8;
inline constexpr std::size_t registerSetSize = 11;
inline constexpr std::string_view pitchSignature = "FMTPitch";
inline constexpr std::size_t pitchEntrySize = 2;
inline constexpr std::string_view voiceSignature = "FMTVoice";
inline constexpr std::size_t voiceEntrySize = 16;
inline constexpr std::uint8_t fixedNoteBit = 0x80;
inline constexpr int lastRecord = 128;    // the most records the bank holds
inline constexpr int mostDeclared = 256;  // the count byte's reach
}  // namespace fmBankFile

// The operator fields of the text form (data/fm_bank.txt) and the register bits they fill:
//   tremolo 0-1     20h bit 7         level   0-63   40h bits 0-5 (attenuation, 0 loudest)
//   vibrato 0-1     20h bit 6         attack  0-15   60h bits 4-7
//   sustaining 0-1  20h bit 5         decay   0-15   60h bits 0-3
//   ksr 0-1         20h bit 4         sustain 0-15   80h bits 4-7 (attenuation, 0 loudest)
//   multiple 0-15   20h bits 0-3      release 0-15   80h bits 0-3
//   ksl 0-3         40h bits 6-7      wave    0-7    E0h bits 0-2
// and the voice's feedback 0-7 (C0h bits 1-3) and connection fm or additive (C0h bit 0).
// `reg` picks the register: 0 20h, 1 40h, 2 60h, 3 80h, 4 E0h.
struct FmOperatorField {
  const char* name;
  int max;
  int reg;
  int shift;
};

inline constexpr std::array<FmOperatorField, 12> fmOperatorFields = {{
    {"tremolo", 1, 0, 7},   {"vibrato", 1, 0, 6},  {"sustaining", 1, 0, 5}, {"ksr", 1, 0, 4},
    {"multiple", 15, 0, 0}, {"ksl", 3, 1, 6},      {"level", 63, 1, 0},     {"attack", 15, 2, 4},
    {"decay", 15, 2, 0},    {"sustain", 15, 3, 4}, {"release", 15, 3, 0},   {"wave", 7, 4, 0},
}};

// Where each operator register goes among the 11 stored bytes (0-based), for the modulator
// and the carrier; byte 10 is the voice's feedback (bits 1-3) and connection (bit 0).
inline constexpr std::array<int, 5> fmModulatorBytes = {0, 2, 4, 6, 8};
inline constexpr std::array<int, 5> fmCarrierBytes = {1, 3, 5, 7, 9};
inline constexpr int fmVoiceByte = 10;
inline constexpr int fmFeedbackShift = 1;
inline constexpr int fmFeedbackMax = 7;
inline constexpr std::uint8_t fmConnectionBit = 0x01;
// The bits of each stored byte that the named fields cover; the rest (the waveform's unused
// high bits, the voice byte's output bits) the text form cannot hold.
inline constexpr std::array<std::uint8_t, 11> fmNamedBits = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0x07, 0x07, 0x0F};

enum class FmBankCheck { Ok, WrongSignature, WrongVersion };

struct FmBankContents {
  FmBankCheck check = FmBankCheck::Ok;
  int declared = 0;             // N, from the count byte
  bool pitchTable = false;      // the records are followed by the pitch table (of either form)
  std::size_t bytesNeeded = 0;  // 37 + 19N, and 8 + 2N (FMTVoice: 8 + 16N) more with the table
  FmBank bank{};                // records 1 to min(N, 128)
};

// Reads a bank file's bytes as the player does: bytes past the end read as zeros, and the
// instruments past record 128 are passed over so that the first 128 register sets are found.
// Reading stops at the first check that fails.
FmBankContents readFmBankBytes(std::string_view bytes);

// The most bytes a bank file can use: 256 declared instruments and their FMTVoice table.
std::size_t mostFmBankBytes();

// The file that holds records 1 to count (1-128) of the bank, with the table only when a
// record pitches its notes otherwise than as they arrive (FMTPitch) or has a second voice
// (FMTVoice).
std::string fmBankFileBytes(const FmBank& bank, int count);

}  // namespace kelvoran
