// The text form of a bank (what `kelvoran-bank export` writes, and data/fm_bank.txt) compiled
// into a bank file's bytes.
//
// One entry per bank record ('#' starts a comment, blank lines are ignored):
//   record 49 "Piano   "          the record number 1-128 and its name of exactly 8 characters
//   modulator FIELD=VALUE ...     every operator field once, in any order
//   carrier FIELD=VALUE ...
//   voice feedback=N connection=fm|additive
//   pitch transpose=N fixed=NOTE|none   optional: semitones -128 to 127 added to every note, and
//                                 the note 0-127 played whatever note arrives; a record with
//                                 one puts the bank's pitch table after the records
//   second kind=4op|double transpose=N detune=N   optional, after the lines above: the record
//                                 has a second voice (four operators, or a double voice keyed
//                                 with the first, transposed by semitones -128 to 127 and
//                                 detuned by 64ths of a semitone -128 to 127); its own
//                                 modulator, carrier and voice lines follow
//
// The operator fields and the register bits they fill are listed in devices/fm_bank_layout.h.
// Records missing between 1 and the highest one are written empty (all zero bytes), like the
// records a bank never loads.
#pragma once

#include <string>
#include <string_view>

#include "bank/bank_source.h"

namespace kelvoran {

// A mistake in the text: the line it is on (from 1), or 0 when it is the whole text's.
class BankTextError : public BankError {
 public:
  BankTextError(int line, const std::string& message) : BankError(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// The bank file the text describes; a mistake throws BankTextError.
std::string compileBankText(std::string_view text);

}  // namespace kelvoran
