/*
 * Turns the records of a bank into text in two forms: a listing with users and raw bytes, and an
 * export of fields alone that can be compiled again. readWholeBank checks a file's bytes and
 * returns the contents both forms are made from. Both walk the declared records from 1 upwards and
 * take the field lines from recordBody, so they agree on them. The users of a record come from
 * recordUsers, indexed by record number. The export also collects warnings about what its text
 * leaves out.
 */
#include "bank/bank_text.h"

#include <algorithm>
#include <cstdio>

#include "bank/bank_mapping.h"
#include "bank/bank_source.h"

namespace kelvoran {
namespace {

constexpr std::size_t valueWidth = 2;  // the fields line up as in data/fm_bank.txt
constexpr std::size_t keywordWidth = 9;

bool isEmpty(const FmInstrument& instrument) { return instrument == FmInstrument{}; }

std::string keyword(const char* word) {
  std::string text = std::string("  ") + word;
  // Pads to 11 columns, the indent included. "modulator" fills its 9 exactly; a longer word would
  // be cut here, so keywordWidth has to grow with it.
  text.resize(2 + keywordWidth, ' ');
  return text;
}

// NAME=VALUE, padded for the next field unless it is the last.
void addField(std::string& line, const std::string& name, const std::string& value, bool last) {
  std::string field = " " + name + "=" + value;
  // The next field brings its own leading blank, so a value of 5 is followed by two blanks and a
  // value of 15 by one, which keeps the columns aligned.
  if (!last && value.size() < valueWidth) field.append(valueWidth - value.size(), ' ');
  line += field;
}

std::string quotedName(const FmInstrument& instrument) {
  std::string name;
  for (std::uint8_t c : instrument.name) {
    // One character comes out for each byte, so the quoted name keeps the length of the name
    // field, trailing blanks included.
    name += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
  }
  return "\"" + name + "\"";
}

std::string registerBytes(const std::array<std::uint8_t, 11>& registers) {
  std::string text = keyword("bytes");
  for (std::uint8_t b : registers) {
    // A blank, two hex digits and the terminating zero: exactly four characters, as a byte never
    // needs more than two digits.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

std::string voiceBody(const std::array<std::uint8_t, 11>& registers) {
  return operatorLine(registers, false) + "\n" + operatorLine(registers, true) + "\n" +
         voiceLine(registers) + "\n";
}

bool hasSecondVoice(const FmInstrument& instrument) {
  return instrument.second.kind != FmVoiceKind::Single;
}

std::string recordBody(const FmInstrument& instrument) {
  std::string body = voiceBody(instrument.registers);
  // Left out when the entry equals a default one, so a record without a pitch line has the default
  // pitch.
  if (instrument.pitch != FmNotePitch{}) body += pitchLine(instrument) + "\n";
  if (hasSecondVoice(instrument)) {
    // The second line comes before the operator and voice lines it governs; these use the same
    // keywords as the first voice's, so only their place after it tells them apart.
    body += secondVoiceLine(instrument.second) + "\n" + voiceBody(instrument.second.registers);
  }
  return body;
}

// The register bytes, and the second voice's after them.
std::string recordBytes(const FmInstrument& instrument) {
  std::string text = registerBytes(instrument.registers) + "\n";
  if (hasSecondVoice(instrument)) text += registerBytes(instrument.second.registers) + "\n";
  return text;
}

// The register bits of a voice that no field of the text form names.
void unnamedBitWarnings(const std::array<std::uint8_t, 11>& registers, const std::string& what,
                        std::vector<std::string>& warnings) {
  for (std::size_t k = 0; k < registers.size(); ++k) {
    // The complement of the mask leaves just the bits outside the named fields. The warning counts
    // bytes from 1, so index 0 is reported as register byte 1.
    if ((registers[k] & ~fmNamedBits[k]) != 0) {
      warnings.push_back(what + ": register byte " + std::to_string(k + 1) +
                         " has bits no field names; they are left out");
    }
  }
}

}  // namespace

FmBankContents readWholeBank(std::string_view bytes) {
  const FmBankContents contents = readFmBankBytes(bytes);
  if (contents.check == FmBankCheck::WrongSignature) {
    throw BankError("not an FM bank: the signature \"FMTInstruments\" is missing");
  }
  if (contents.check == FmBankCheck::WrongVersion) throw BankError("not a version 1.0 FM bank");
  // Checked before the length, so a count that is too high is reported as such and not as a
  // truncated file. A count equal to lastRecord still passes.
  if (contents.declared > fmBankFile::lastRecord) {
    throw BankError("the bank declares " + std::to_string(contents.declared) +
                    " instruments, more than the 128 records it holds");
  }
  requireLength(bytes, contents.bytesNeeded, "bank");
  return contents;
}

std::string operatorLine(const std::array<std::uint8_t, 11>& registers, bool carrier) {
  const auto& bytes = carrier ? fmCarrierBytes : fmModulatorBytes;
  std::string line = keyword(carrier ? "carrier" : "modulator");
  for (std::size_t i = 0; i < fmOperatorFields.size(); ++i) {
    const FmOperatorField& f = fmOperatorFields[i];
    // Two steps lead to the byte: the field names one of the operator's registers, and the
    // operator's table says where that register lies among the 11 bytes of the voice.
    const auto byte = static_cast<std::size_t>(bytes[static_cast<std::size_t>(f.reg)]);
    // The shift is done before the mask, so max serves as the mask of the shifted field and must
    // be all ones from bit 0. With shift 4 and max 15, a byte of A3h would give 10.
    const int value = registers[byte] >> f.shift & f.max;
    addField(line, f.name, std::to_string(value), i + 1 == fmOperatorFields.size());
  }
  return line;
}

std::string voiceLine(const std::array<std::uint8_t, 11>& registers) {
  const int voice = registers[fmVoiceByte];
  std::string line = keyword("voice");
  addField(line, "feedback", std::to_string(voice >> fmFeedbackShift & fmFeedbackMax), true);
  addField(line, "connection", (voice & fmConnectionBit) != 0 ? "additive" : "fm", true);
  return line;
}

std::string pitchLine(const FmInstrument& instrument) {
  const FmNotePitch& pitch = instrument.pitch;
  std::string line = keyword("pitch");
  addField(line, "transpose", std::to_string(pitch.transpose), true);
  // Note 0 is a valid fixed note; only a negative value is written as "none".
  addField(line, "fixed", pitch.fixedNote >= 0 ? std::to_string(pitch.fixedNote) : "none", true);
  return line;
}

const char* secondVoiceKindName(FmVoiceKind kind) {
  // "none" stands for a single voice, for which recordBody writes no second line at all.
  return kind == FmVoiceKind::FourOperator ? "4op" : kind == FmVoiceKind::DoubleVoice ? "double" : "none";
}

std::string secondVoiceLine(const FmSecondVoice& second) {
  std::string line = keyword("second");
  addField(line, "kind", secondVoiceKindName(second.kind), true);
  addField(line, "transpose", std::to_string(second.transpose), true);
  addField(line, "detune", std::to_string(second.detune), true);
  return line;
}

std::string showBank(const FmBankContents& contents) {
  const auto users = recordUsers();
  const int held = std::min(contents.declared, fmBankFile::lastRecord);
  // Index 0 is skipped because record numbers start at 1: with 3 records held, the range covers
  // indexes 1 to 3.
  const auto secondVoices = std::count_if(contents.bank.begin() + 1, contents.bank.begin() + 1 + held, hasSecondVoice);
  std::string text = std::to_string(contents.declared) +
                     (contents.declared > 1 ? " records" : " record") + " by the count field, " +
                     std::to_string(soundingRecords(contents.bank, held)) + " with a sound" +
                     (secondVoices > 0 ? ", " + std::to_string(secondVoices) + " of them with a second voice" : "") +
                     (contents.pitchTable ? ", and a pitch table\n" : "\n");
  for (int record = 1; record <= contents.declared; ++record) {
    const FmInstrument& instrument = contents.bank[static_cast<std::size_t>(record)];
    const std::string who = usersText(users[static_cast<std::size_t>(record)]);
    text += "\nrecord " + std::to_string(record);
    if (isEmpty(instrument)) {
      // An empty record that programs or drum notes select is worth a remark, since those will
      // make no sound; without users it is just empty.
      text += " empty" + (who.empty() ? "" : ", silent for " + who) + "\n";
      continue;
    }
    text +=
        " " + quotedName(instrument) + (who.empty() ? ", selected by nothing" : ", " + who) + "\n";
    text += recordBody(instrument) + recordBytes(instrument);
  }
  std::string silent;
  // Goes on where the count field stops: with 120 declared, records 121 to 128 are looked at, and
  // those with users are listed as silent.
  for (int record = contents.declared + 1; record <= fmBankFile::lastRecord; ++record) {
    const std::string who = usersText(users[static_cast<std::size_t>(record)]);
    if (!who.empty()) silent += "record " + std::to_string(record) + ": " + who + "\n";
  }
  if (!silent.empty()) text += "\nnot in the file, so silent:\n" + silent;
  return text;
}

std::string exportBank(const FmBankContents& contents, std::string_view from,
                       std::vector<std::string>& warnings) {
  const auto users = recordUsers();
  std::string text = "# FM bank exported from " + std::string(from) +
                     ". `kelvoran-bank compile` makes a bank file of it again;\n"
                     "# kelvoran-bank(1) explains the lines and their fields.\n";
  for (int record = 1; record <= contents.declared; ++record) {
    const FmInstrument& instrument = contents.bank[static_cast<std::size_t>(record)];
    // Skipped before the warnings, so an empty record adds neither text nor warnings. The record
    // lines carry their numbers, so gaps do not shift the later records.
    if (isEmpty(instrument)) continue;
    const std::string number = std::to_string(record);
    for (std::uint8_t c : instrument.name) {
      if (c < 0x20 || c > 0x7E) {
        warnings.push_back("record " + number +
                           ": name bytes outside printable ASCII are written as blanks");
        // One warning covers the whole name, however many of its bytes are replaced.
        break;
      }
    }
    unnamedBitWarnings(instrument.registers, "record " + number, warnings);
    if (hasSecondVoice(instrument)) {
      // The second voice is checked on its own under a label of its own, since it has its own 11
      // register bytes and either voice may lose bits.
      unnamedBitWarnings(instrument.second.registers, "record " + number + "'s second voice", warnings);
    }
    const std::string who = usersText(users[static_cast<std::size_t>(record)]);
    // The users go into a comment line, as they follow from the record number and are not part of
    // the record's data.
    text += "\n# " + (who.empty() ? "selected by nothing" : who) + "\n";
    text += "record " + number + " " + quotedName(instrument) + "\n" + recordBody(instrument);
  }
  return text;
}

}  // namespace kelvoran
