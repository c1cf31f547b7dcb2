// A bank file as text: `kelvoran-bank show` and `kelvoran-bank export`, whose register lines
// are those of data/fm_bank.txt, so that an export compiles again (bank/bank_compile.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/fm_bank_layout.h"

namespace kelvoran {

// The bank in a file's bytes, read as the player reads it; a file the player would refuse,
// or one that holds less or more than it declares a bank can, throws BankError.
FmBankContents readWholeBank(std::string_view bytes);

// "  modulator tremolo=0  vibrato=0 ...", "  carrier   ..." and "  voice     feedback=..", of
// a voice's 11 register bytes.
std::string operatorLine(const std::array<std::uint8_t, 11>& registers, bool carrier);
std::string voiceLine(const std::array<std::uint8_t, 11>& registers);
// "  pitch     transpose=-12 fixed=none": the record's entry of the pitch table.
std::string pitchLine(const FmInstrument& instrument);
// "  second    kind=double transpose=0 detune=-2": what the record's second voice is; the
// lines of its operators and voice follow it.
std::string secondVoiceLine(const FmSecondVoice& second);
// The word of the text form for a kind of second voice: "4op" or "double".
const char* secondVoiceKindName(FmVoiceKind kind);

// Every record of the file: number, name, who selects it, the fields, the pitch-table entry
// when it changes the note, and the bytes. The first line gives the count field and the
// records that carry a sound.
std::string showBank(const FmBankContents& contents);

// The text form of the records that are not empty. What the text form cannot hold (bytes of
// a name outside printable ASCII, register bits no field names) goes into the warnings.
std::string exportBank(const FmBankContents& contents, std::string_view from,
                       std::vector<std::string>& warnings);

}  // namespace kelvoran
