// A bank file as text: `kelvoran-bank show` and `kelvoran-bank export`, whose register lines
// are those of data/fm_bank.txt, so that tools/compile_fm_bank.cpp compiles an export again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/fm_bank_layout.h"

namespace kelvoran {

// The bank in a file's bytes, read as the player reads it; a file the player would refuse,
// or one that holds less or more than it declares a bank can, throws BankError.
FmBankContents readWholeBank(std::string_view bytes);

// "  modulator tremolo=0  vibrato=0 ...", "  carrier   ..." and "  voice     feedback=..".
std::string operatorLine(const FmInstrument& instrument, bool carrier);
std::string voiceLine(const FmInstrument& instrument);
// "  pitch     transpose=-12 fixed=none": the record's entry of the pitch table.
std::string pitchLine(const FmInstrument& instrument);

// Every record of the file: number, name, who selects it, the fields, the pitch-table entry
// when it changes the note, and the bytes. The first line gives the count field and the
// records that carry a sound.
std::string showBank(const FmBankContents& contents);

// The text form of the records that are not empty. What the text form cannot hold (bytes of
// a name outside printable ASCII, register bits no field names) goes into the warnings.
std::string exportBank(const FmBankContents& contents, std::string_view from,
                       std::vector<std::string>& warnings);

}  // namespace kelvoran
