/*
 * Turns the text form of a bank into the bytes of a bank file in two steps: parseSource reads the
 * lines into a map of records keyed by number, and bankBytes copies that map into an FmBank and
 * has it laid out as a file. The mistakes these functions find leave through fail, so reading
 * stops at the first one. Within a record the lines go to parseRecordPart, which fills the first
 * voice until a second line arrives and the second voice from then on. Whether a record is
 * complete is checked after the last line, because nothing in the text marks a record's end.
 */
#include "bank/bank_compile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "devices/fm_bank_layout.h"

namespace kelvoran {
namespace {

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
  // The flags are kept apart from the registers because a register byte of zero is a legal value
  // and cannot show that its line is missing.
  VoiceLines first;
  VoiceLines secondLines;
  bool pitchGiven = false;
  bool secondGiven = false;
  FmNotePitch pitch;
  FmSecondVoice second;
  // Where the record began. A missing line is noticed only after the whole text is read, and the
  // error then points here.
  int line = 0;
};

[[noreturn]] void fail(int line, const std::string& message) { throw BankTextError(line, message); }

// The text as a whole number; none when it is not one, or holds more.
std::optional<int> wholeNumber(const std::string& text) {
  std::size_t used = 0;
  try {
    // stoi stops at the first character that does not fit, so the length it used is compared with
    // the whole text: "12x" uses 2 of 3 characters and gives none.
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
    // not a number, or out of range: none
  }
  return std::nullopt;
}

int parseNumber(const std::string& text, int max, int line, const std::string& field, int min = 0) {
  // Both bounds are allowed values. No number and a number out of range get the same message:
  // fixed=128 gives 'fixed must be a number 0-127, not "128"'.
  const std::optional<int> value = wholeNumber(text);
  if (!value || *value < min || *value > max) {
    fail(line, field + " must be a number " + std::to_string(min) + "-" + std::to_string(max) +
                   ", not \"" + text + "\"");
  }
  return *value;
}

using Fields = std::map<std::string, std::string>;

// Whether the line has these fields and no others.
bool hasExactly(const Fields& fields, std::initializer_list<const char*> names) {
  // Map keys are unique and the callers list each name once, so equal counts with every name
  // present leave no room for an extra field.
  return fields.size() == names.size() &&
         std::all_of(names.begin(), names.end(), [&](const char* n) { return fields.contains(n); });
}

// The FIELD=VALUE words of one line, each field at most once.
Fields assignments(std::istringstream& words, int line) {
  Fields result;
  std::string word;
  while (words >> word) {
    // The split is at the first '='. An empty value passes here and is refused by the check of the
    // field it belongs to.
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) fail(line, "expected FIELD=VALUE, not \"" + word + "\"");
    if (!result.emplace(word.substr(0, eq), word.substr(eq + 1)).second) {
      fail(line, "field " + word.substr(0, eq) + " given twice");
    }
  }
  return result;
}

// The values are ORed in, so the operator's bits must still be zero. They are, because a record
// starts with zeroed registers and parseRecordPart refuses a second line of the same kind for one
// voice.
void parseOperator(std::array<std::uint8_t, 11>& registers, const std::array<int, 5>& bytes,
                   std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  for (const FmOperatorField& f : fmOperatorFields) {
    const auto found = fields.find(f.name);
    if (found == fields.end()) fail(line, std::string("field ") + f.name + " is missing");
    // The bound is checked before the shift, so a value too large for its field is refused before
    // it reaches the register. With a shift of 6, a value of 3 adds C0h.
    const int value = parseNumber(found->second, f.max, line, f.name);
    registers[static_cast<std::size_t>(bytes[static_cast<std::size_t>(f.reg)])] |=
        static_cast<std::uint8_t>(value << f.shift);
    // Used fields are taken out, so whatever remains after the loop is a name the layout does not
    // have.
    fields.erase(found);
  }
  if (!fields.empty()) fail(line, "unknown field " + fields.begin()->first);
}

void parseVoice(std::array<std::uint8_t, 11>& registers, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (!hasExactly(fields, {"feedback", "connection"})) {
    fail(line, "a voice line has exactly the fields feedback and connection");
  }
  const int feedback = parseNumber(fields["feedback"], fmFeedbackMax, line, "feedback");
  const std::string& connection = fields["connection"];
  if (connection != "fm" && connection != "additive") {
    fail(line, "connection is fm or additive, not \"" + connection + "\"");
  }
  const int connectionBit = connection == "additive" ? fmConnectionBit : 0;
  // Assigned whole instead of ORed, because this one line holds both values that make up the byte.
  registers[fmVoiceByte] =
      static_cast<std::uint8_t>(feedback << fmFeedbackShift | connectionBit);
}

void parsePitch(Record& r, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (!hasExactly(fields, {"transpose", "fixed"})) {
    fail(line, "a pitch line has exactly the fields transpose and fixed");
  }
  r.pitch.transpose = parseNumber(fields["transpose"], 127, line, "transpose", -128);
  const std::string& fixed = fields["fixed"];
  // -1 marks "no fixed note". It can only come from the word none, since a written -1 is below the
  // minimum of 0.
  r.pitch.fixedNote = fixed == "none" ? -1 : parseNumber(fixed, 127, line, "fixed");
}

void parseSecond(Record& r, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (!hasExactly(fields, {"kind", "transpose", "detune"})) {
    fail(line, "a second line has exactly the fields kind, transpose and detune");
  }
  const std::string& kind = fields["kind"];
  if (kind != "4op" && kind != "double") fail(line, "kind is 4op or double, not \"" + kind + "\"");
  r.second.kind = kind == "4op" ? FmVoiceKind::FourOperator : FmVoiceKind::DoubleVoice;
  r.second.transpose = parseNumber(fields["transpose"], 127, line, "transpose", -128);
  r.second.detune = parseNumber(fields["detune"], 127, line, "detune", -128);
}

// One line of a record: its first voice's, the pitch, the second line, or, after that, the
// second voice's.
void parseRecordPart(Record& r, const std::string& keyword, std::istringstream& words, int line) {
  // The target is chosen before this line's own flag is set. The pitch and second flags belong to
  // the record, so they are the same ones on either side of the second line.
  VoiceLines& lines = r.secondGiven ? r.secondLines : r.first;
  std::array<std::uint8_t, 11>& registers = r.secondGiven ? r.second.registers : r.registers;
  bool* seen = nullptr;
  if (keyword == "modulator") seen = &lines.modulator;
  if (keyword == "carrier") seen = &lines.carrier;
  if (keyword == "voice") seen = &lines.voice;
  if (keyword == "pitch") seen = &r.pitchGiven;
  if (keyword == "second") seen = &r.secondGiven;
  if (seen == nullptr) fail(line, "unknown line \"" + keyword + "\"");
  // This also refuses a further second line, so a record has at most two voices.
  if (*seen) fail(line, keyword + " given twice for this " + (r.secondGiven ? "second voice" : "record"));
  // After the second line these keywords fill the second voice, so a line still missing from the
  // first voice could no longer be given.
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
  // The name runs from the first quote to the last, so a quote inside the name is kept. With a
  // single quote both searches find the same place.
  const std::size_t open = text.find('"');
  const std::size_t close = text.rfind('"');
  if (open == std::string::npos || close == open) fail(line, "the name must be in double quotes");
  name = text.substr(open + 1, close - open - 1);
  // The exact length matters because bankBytes copies the characters without padding.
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
  // The minimum is left at 0 so that record 0 reaches parseSource, which has its own message for
  // it.
  return parseNumber(number, 128, line, "the record number");
}

std::map<int, Record> parseSource(std::istream& in) {
  std::map<int, Record> records;
  Record* current = nullptr;
  std::string text;
  // The count goes up for skipped lines too, so error lines match the text.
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
      if (records.contains(number)) fail(line, "record " + std::to_string(number) + " given twice");
      // The pointer stays good while later records are added, because std::map does not move its
      // elements.
      current = &records[number];
      current->name = name;
      current->line = line;
      continue;
    }
    if (current == nullptr) fail(line, "\"" + keyword + "\" before the first record line");
    parseRecordPart(*current, keyword, words, line);
  }
  // The map is walked by number, so the lowest incomplete record is the one reported.
  for (const auto& [number, r] : records) {
    if (!r.first.complete()) {
      fail(r.line, "record " + std::to_string(number) + " needs a modulator, a carrier and a voice line");
    }
    if (r.secondGiven && !r.secondLines.complete()) {
      fail(r.line, "record " + std::to_string(number) +
                       "'s second voice needs a modulator, a carrier and a voice line");
    }
  }
  // bankBytes reads the last element of the map, which an empty map does not have.
  if (records.empty()) fail(0, "holds no record");
  return records;
}

std::string bankBytes(const std::map<int, Record>& records) {
  FmBank bank{};
  for (const auto& [number, r] : records) {
    auto& target = bank[static_cast<std::size_t>(number)];
    std::copy(r.name.begin(), r.name.end(), target.name.begin());
    target.registers = r.registers;
    target.pitch = r.pitch;
    target.second = r.second;
  }
  // The map is sorted, so its last key is the highest record: records 1, 5 and 49 give 49. Numbers
  // in between that the text skipped keep their initial empty value.
  return fmBankFileBytes(bank, records.rbegin()->first);
}

}  // namespace

std::string compileBankText(std::string_view text) {
  std::istringstream in{std::string(text)};
  return bankBytes(parseSource(in));
}

}  // namespace kelvoran
