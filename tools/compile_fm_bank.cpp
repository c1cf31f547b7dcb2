// Compiles the readable FM bank source (data/fm_bank.txt) into INSTDATA.FMI.
//
//   compile_fm_bank SOURCE OUTPUT
//
// Source syntax, one entry per bank record ('#' starts a comment, blank lines are ignored):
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
// The operator fields and the register bits they fill are listed in src/devices/fm_bank_layout.h.
//
// Records missing between 1 and the highest one are written empty (all zero bytes), like the
// records a bank never loads. Errors name the source line and end with status 1.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devices/fm_bank_layout.h"

namespace {

using kelvoran::fmCarrierBytes;
using kelvoran::fmModulatorBytes;
using kelvoran::FmOperatorField;
using kelvoran::fmOperatorFields;
using kelvoran::fmVoiceByte;

// The lines one voice needs, each once.
struct VoiceLines {
  bool modulator = false;
  bool carrier = false;
  bool voice = false;
  bool complete() const { return modulator && carrier && voice; }
};

struct Record {
  std::string name;
  std::array<std::uint8_t, 11> registers{};
  VoiceLines first;
  VoiceLines secondLines;
  bool pitchGiven = false;
  bool secondGiven = false;
  kelvoran::FmNotePitch pitch;
  kelvoran::FmSecondVoice second;
  int line = 0;
};

struct SourceError {
  int line;
  std::string message;
};

[[noreturn]] void fail(int line, const std::string& message) { throw SourceError{line, message}; }

int parseNumber(const std::string& text, int max, int line, const std::string& field, int min = 0) {
  std::size_t used = 0;
  int value = min - 1;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < min || value > max) {
    fail(line, field + " must be a number " + std::to_string(min) + "-" + std::to_string(max) +
                   ", not \"" + text + "\"");
  }
  return value;
}

// The FIELD=VALUE words of one line, each field at most once.
std::map<std::string, std::string> assignments(std::istringstream& words, int line) {
  std::map<std::string, std::string> result;
  std::string word;
  while (words >> word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) fail(line, "expected FIELD=VALUE, not \"" + word + "\"");
    if (!result.emplace(word.substr(0, eq), word.substr(eq + 1)).second) {
      fail(line, "field " + word.substr(0, eq) + " given twice");
    }
  }
  return result;
}

void parseOperator(std::array<std::uint8_t, 11>& registers, const std::array<int, 5>& bytes,
                   std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  for (const FmOperatorField& f : fmOperatorFields) {
    const auto found = fields.find(f.name);
    if (found == fields.end()) fail(line, std::string("field ") + f.name + " is missing");
    const int value = parseNumber(found->second, f.max, line, f.name);
    registers[static_cast<std::size_t>(bytes[static_cast<std::size_t>(f.reg)])] |=
        static_cast<std::uint8_t>(value << f.shift);
    fields.erase(found);
  }
  if (!fields.empty()) fail(line, "unknown field " + fields.begin()->first);
}

void parseVoice(std::array<std::uint8_t, 11>& registers, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (fields.size() != 2 || !fields.count("feedback") || !fields.count("connection")) {
    fail(line, "a voice line has exactly the fields feedback and connection");
  }
  const int feedback = parseNumber(fields["feedback"], kelvoran::fmFeedbackMax, line, "feedback");
  const std::string& connection = fields["connection"];
  if (connection != "fm" && connection != "additive") {
    fail(line, "connection is fm or additive, not \"" + connection + "\"");
  }
  const int connectionBit = connection == "additive" ? kelvoran::fmConnectionBit : 0;
  registers[fmVoiceByte] =
      static_cast<std::uint8_t>(feedback << kelvoran::fmFeedbackShift | connectionBit);
}

void parsePitch(Record& r, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (fields.size() != 2 || !fields.count("transpose") || !fields.count("fixed")) {
    fail(line, "a pitch line has exactly the fields transpose and fixed");
  }
  r.pitch.transpose = parseNumber(fields["transpose"], 127, line, "transpose", -128);
  const std::string& fixed = fields["fixed"];
  r.pitch.fixedNote = fixed == "none" ? -1 : parseNumber(fixed, 127, line, "fixed");
}

void parseSecond(Record& r, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (fields.size() != 3 || !fields.count("kind") || !fields.count("transpose") || !fields.count("detune")) {
    fail(line, "a second line has exactly the fields kind, transpose and detune");
  }
  const std::string& kind = fields["kind"];
  if (kind != "4op" && kind != "double") fail(line, "kind is 4op or double, not \"" + kind + "\"");
  r.second.kind = kind == "4op" ? kelvoran::FmVoiceKind::FourOperator : kelvoran::FmVoiceKind::DoubleVoice;
  r.second.transpose = parseNumber(fields["transpose"], 127, line, "transpose", -128);
  r.second.detune = parseNumber(fields["detune"], 127, line, "detune", -128);
}

// One line of a record: its first voice's, the pitch, the second line, or, after that, the
// second voice's.
void parseRecordPart(Record& r, const std::string& keyword, std::istringstream& words, int line) {
  VoiceLines& lines = r.secondGiven ? r.secondLines : r.first;
  std::array<std::uint8_t, 11>& registers = r.secondGiven ? r.second.registers : r.registers;
  bool* seen = nullptr;
  if (keyword == "modulator") seen = &lines.modulator;
  if (keyword == "carrier") seen = &lines.carrier;
  if (keyword == "voice") seen = &lines.voice;
  if (keyword == "pitch") seen = &r.pitchGiven;
  if (keyword == "second") seen = &r.secondGiven;
  if (seen == nullptr) fail(line, "unknown line \"" + keyword + "\"");
  if (*seen) fail(line, keyword + " given twice for this " + (r.secondGiven ? "second voice" : "record"));
  if (keyword == "second" && !r.first.complete()) {
    fail(line, "the second line follows the first voice's modulator, carrier and voice lines");
  }
  *seen = true;
  if (keyword == "modulator") parseOperator(registers, fmModulatorBytes, words, line);
  if (keyword == "carrier") parseOperator(registers, fmCarrierBytes, words, line);
  if (keyword == "voice") parseVoice(registers, words, line);
  if (keyword == "pitch") parsePitch(r, words, line);
  if (keyword == "second") parseSecond(r, words, line);
}

// "record N "NAME"": the number and the quoted 8-character name.
int parseRecordLine(const std::string& text, int line, std::string& name) {
  const std::size_t open = text.find('"');
  const std::size_t close = text.rfind('"');
  if (open == std::string::npos || close == open) fail(line, "the name must be in double quotes");
  name = text.substr(open + 1, close - open - 1);
  if (name.size() != 8) fail(line, "the name \"" + name + "\" is not 8 characters long");
  for (char c : name) {
    if (c < 0x20 || c > 0x7E) fail(line, "the name holds a character other than printable ASCII");
  }
  std::istringstream words(text.substr(0, open));
  std::string keyword;
  std::string number;
  std::string rest;
  words >> keyword >> number;
  if (words >> rest) fail(line, "unexpected \"" + rest + "\" before the name");
  return parseNumber(number, 128, line, "the record number");
}

std::map<int, Record> parseSource(std::istream& in) {
  std::map<int, Record> records;
  Record* current = nullptr;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const std::size_t hash = text.find('#');
    const std::size_t quote = text.find('"');
    // A '#' inside a quoted name is part of the name.
    if (hash != std::string::npos && (quote == std::string::npos || hash < quote)) text.erase(hash);
    std::istringstream words(text);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "record") {
      std::string name;
      const int number = parseRecordLine(text, line, name);
      if (number == 0) fail(line, "record 0 is never loaded; records are numbered from 1");
      if (records.count(number)) fail(line, "record " + std::to_string(number) + " given twice");
      current = &records[number];
      current->name = name;
      current->line = line;
      continue;
    }
    if (current == nullptr) fail(line, "\"" + keyword + "\" before the first record line");
    parseRecordPart(*current, keyword, words, line);
  }
  for (const auto& [number, r] : records) {
    if (!r.first.complete()) {
      fail(r.line, "record " + std::to_string(number) + " needs a modulator, a carrier and a voice line");
    }
    if (r.secondGiven && !r.secondLines.complete()) {
      fail(r.line, "record " + std::to_string(number) +
                       "'s second voice needs a modulator, a carrier and a voice line");
    }
  }
  if (records.empty()) fail(0, "the source holds no record");
  return records;
}

std::string bankBytes(const std::map<int, Record>& records) {
  kelvoran::FmBank bank{};
  for (const auto& [number, r] : records) {
    auto& target = bank[static_cast<std::size_t>(number)];
    std::copy(r.name.begin(), r.name.end(), target.name.begin());
    target.registers = r.registers;
    target.pitch = r.pitch;
    target.second = r.second;
  }
  return kelvoran::fmBankFileBytes(bank, records.rbegin()->first);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compile_fm_bank SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "compile_fm_bank: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string bytes;
  try {
    bytes = bankBytes(parseSource(in));
  } catch (const SourceError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], e.line, e.message.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "compile_fm_bank: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
