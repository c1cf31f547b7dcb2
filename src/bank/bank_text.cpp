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
  text.resize(2 + keywordWidth, ' ');
  return text;
}

// NAME=VALUE, padded for the next field unless it is the last.
void addField(std::string& line, const std::string& name, const std::string& value, bool last) {
  std::string field = " " + name + "=" + value;
  if (!last && value.size() < valueWidth) field.append(valueWidth - value.size(), ' ');
  line += field;
}

std::string quotedName(const FmInstrument& instrument) {
  std::string name;
  for (std::uint8_t c : instrument.name) {
    name += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
  }
  return "\"" + name + "\"";
}

std::string registerBytes(const FmInstrument& instrument) {
  std::string text = keyword("bytes");
  for (std::uint8_t b : instrument.registers) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

std::string recordBody(const FmInstrument& instrument) {
  std::string body = operatorLine(instrument, false) + "\n" + operatorLine(instrument, true) +
                     "\n" + voiceLine(instrument) + "\n";
  if (instrument.pitch != FmNotePitch{}) body += pitchLine(instrument) + "\n";
  return body;
}

}  // namespace

FmBankContents readWholeBank(std::string_view bytes) {
  const FmBankContents contents = readFmBankBytes(bytes);
  if (contents.check == FmBankCheck::WrongSignature) {
    throw BankError("not an FM bank: the signature \"FMTInstruments\" is missing");
  }
  if (contents.check == FmBankCheck::WrongVersion) throw BankError("not a version 1.0 FM bank");
  if (contents.declared > fmBankFile::lastRecord) {
    throw BankError("the bank declares " + std::to_string(contents.declared) +
                    " instruments, more than the 128 records it holds");
  }
  requireLength(bytes, contents.bytesNeeded, "bank");
  return contents;
}

std::string operatorLine(const FmInstrument& instrument, bool carrier) {
  const auto& bytes = carrier ? fmCarrierBytes : fmModulatorBytes;
  std::string line = keyword(carrier ? "carrier" : "modulator");
  for (std::size_t i = 0; i < fmOperatorFields.size(); ++i) {
    const FmOperatorField& f = fmOperatorFields[i];
    const auto byte = static_cast<std::size_t>(bytes[static_cast<std::size_t>(f.reg)]);
    const int value = instrument.registers[byte] >> f.shift & f.max;
    addField(line, f.name, std::to_string(value), i + 1 == fmOperatorFields.size());
  }
  return line;
}

std::string voiceLine(const FmInstrument& instrument) {
  const int voice = instrument.registers[fmVoiceByte];
  std::string line = keyword("voice");
  addField(line, "feedback", std::to_string(voice >> fmFeedbackShift & fmFeedbackMax), true);
  addField(line, "connection", (voice & fmConnectionBit) != 0 ? "additive" : "fm", true);
  return line;
}

std::string pitchLine(const FmInstrument& instrument) {
  const FmNotePitch& pitch = instrument.pitch;
  std::string line = keyword("pitch");
  addField(line, "transpose", std::to_string(pitch.transpose), true);
  addField(line, "fixed", pitch.fixedNote >= 0 ? std::to_string(pitch.fixedNote) : "none", true);
  return line;
}

std::string showBank(const FmBankContents& contents) {
  const auto users = recordUsers();
  const int held = std::min(contents.declared, fmBankFile::lastRecord);
  std::string text = std::to_string(contents.declared) +
                     (contents.declared > 1 ? " records" : " record") + " by the count field, " +
                     std::to_string(soundingRecords(contents.bank, held)) + " with a sound" +
                     (contents.pitchTable ? ", and a pitch table\n" : "\n");
  for (int record = 1; record <= contents.declared; ++record) {
    const FmInstrument& instrument = contents.bank[static_cast<std::size_t>(record)];
    const std::string who = usersText(users[static_cast<std::size_t>(record)]);
    text += "\nrecord " + std::to_string(record);
    if (isEmpty(instrument)) {
      text += " empty" + (who.empty() ? "" : ", silent for " + who) + "\n";
      continue;
    }
    text +=
        " " + quotedName(instrument) + (who.empty() ? ", selected by nothing" : ", " + who) + "\n";
    text += recordBody(instrument) + registerBytes(instrument) + "\n";
  }
  std::string silent;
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
                     ". tools/compile_fm_bank.cpp compiles it into a bank file again;\n"
                     "# data/fm_bank.txt explains the fields.\n";
  for (int record = 1; record <= contents.declared; ++record) {
    const FmInstrument& instrument = contents.bank[static_cast<std::size_t>(record)];
    if (isEmpty(instrument)) continue;
    const std::string number = std::to_string(record);
    for (std::uint8_t c : instrument.name) {
      if (c < 0x20 || c > 0x7E) {
        warnings.push_back("record " + number +
                           ": name bytes outside printable ASCII are written as blanks");
        break;
      }
    }
    for (std::size_t k = 0; k < instrument.registers.size(); ++k) {
      if ((instrument.registers[k] & ~fmNamedBits[k]) != 0) {
        warnings.push_back("record " + number + ": register byte " + std::to_string(k + 1) +
                           " has bits no field names; they are left out");
      }
    }
    const std::string who = usersText(users[static_cast<std::size_t>(record)]);
    text += "\n# " + (who.empty() ? "selected by nothing" : who) + "\n";
    text += "record " + number + " " + quotedName(instrument) + "\n" + recordBody(instrument);
  }
  return text;
}

}  // namespace kelvoran
