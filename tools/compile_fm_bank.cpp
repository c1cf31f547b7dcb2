// Compiles the readable FM bank source (data/fm_bank.txt) into INSTDATA.FMI.
//
//   compile_fm_bank SOURCE OUTPUT
//
// Source syntax, one entry per bank record ('#' starts a comment, blank lines are ignored):
//   record 49 "Piano   "          the record number 1-128 and its name of exactly 8 characters
//   modulator FIELD=VALUE ...     every operator field once, in any order
//   carrier FIELD=VALUE ...
//   voice feedback=N connection=fm|additive
//
// Operator fields and the register bits they fill:
//   tremolo 0-1     20h bit 7         level   0-63   40h bits 0-5 (attenuation, 0 loudest)
//   vibrato 0-1     20h bit 6         attack  0-15   60h bits 4-7
//   sustaining 0-1  20h bit 5         decay   0-15   60h bits 0-3
//   ksr 0-1         20h bit 4         sustain 0-15   80h bits 4-7 (attenuation, 0 loudest)
//   multiple 0-15   20h bits 0-3      release 0-15   80h bits 0-3
//   ksl 0-3         40h bits 6-7      wave    0-7    E0h bits 0-2
//
// Records missing between 1 and the highest one are written empty (all zero bytes), like the
// records a bank never loads. Errors name the source line and end with status 1.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Field {
  const char* name;
  int max;
  int registerIndex;  // 0: 20h, 1: 40h, 2: 60h, 3: 80h, 4: E0h
  int shift;
};

// The operator fields, as laid out in the comment table above.
constexpr std::array<Field, 12> operatorFields = {{
    {"tremolo", 1, 0, 7},   {"vibrato", 1, 0, 6}, {"sustaining", 1, 0, 5}, {"ksr", 1, 0, 4},
    {"multiple", 15, 0, 0}, {"ksl", 3, 1, 6},     {"level", 63, 1, 0},      {"attack", 15, 2, 4},
    {"decay", 15, 2, 0},    {"sustain", 15, 3, 4}, {"release", 15, 3, 0},   {"wave", 7, 4, 0},
}};

// Where each operator register goes among the 11 stored bytes (0-based), for the modulator
// and the carrier; byte 10 is the voice's feedback and connection.
constexpr std::array<int, 5> modulatorByte = {0, 2, 4, 6, 8};
constexpr std::array<int, 5> carrierByte = {1, 3, 5, 7, 9};
constexpr int voiceByte = 10;

struct Record {
  std::string name;
  std::array<std::uint8_t, 11> registers{};
  bool modulator = false;
  bool carrier = false;
  bool voice = false;
  int line = 0;
};

struct SourceError {
  int line;
  std::string message;
};

[[noreturn]] void fail(int line, const std::string& message) { throw SourceError{line, message}; }

int parseNumber(const std::string& text, int max, int line, const std::string& field) {
  std::size_t used = 0;
  int value = -1;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < 0 || value > max) {
    fail(line, field + " must be a number 0-" + std::to_string(max) + ", not \"" + text + "\"");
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

void parseOperator(Record& r, const std::array<int, 5>& bytes, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  for (const Field& f : operatorFields) {
    const auto found = fields.find(f.name);
    if (found == fields.end()) fail(line, std::string("field ") + f.name + " is missing");
    const int value = parseNumber(found->second, f.max, line, f.name);
    r.registers[static_cast<std::size_t>(bytes[static_cast<std::size_t>(f.registerIndex)])] |=
        static_cast<std::uint8_t>(value << f.shift);
    fields.erase(found);
  }
  if (!fields.empty()) fail(line, "unknown field " + fields.begin()->first);
}

void parseVoice(Record& r, std::istringstream& words, int line) {
  auto fields = assignments(words, line);
  if (fields.size() != 2 || !fields.count("feedback") || !fields.count("connection")) {
    fail(line, "a voice line has exactly the fields feedback and connection");
  }
  const int feedback = parseNumber(fields["feedback"], 7, line, "feedback");
  const std::string& connection = fields["connection"];
  if (connection != "fm" && connection != "additive") {
    fail(line, "connection is fm or additive, not \"" + connection + "\"");
  }
  r.registers[voiceByte] = static_cast<std::uint8_t>(feedback << 1 | (connection == "additive"));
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
    bool* seen = nullptr;
    if (keyword == "modulator") seen = &current->modulator;
    if (keyword == "carrier") seen = &current->carrier;
    if (keyword == "voice") seen = &current->voice;
    if (seen == nullptr) fail(line, "unknown line \"" + keyword + "\"");
    if (*seen) fail(line, keyword + " given twice for this record");
    *seen = true;
    if (keyword == "modulator") parseOperator(*current, modulatorByte, words, line);
    if (keyword == "carrier") parseOperator(*current, carrierByte, words, line);
    if (keyword == "voice") parseVoice(*current, words, line);
  }
  for (const auto& [number, r] : records) {
    if (!r.modulator || !r.carrier || !r.voice) {
      fail(r.line, "record " + std::to_string(number) + " needs a modulator, a carrier and a voice line");
    }
  }
  if (records.empty()) fail(0, "the source holds no record");
  return records;
}

std::string bankBytes(const std::map<int, Record>& records) {
  const int count = records.rbegin()->first;
  std::string out = "FMTInstruments";
  out += '\x01';
  out += '\x00';
  out += std::string(20, '\0');
  out += static_cast<char>(count - 1);
  for (int n = 1; n <= count; ++n) {
    const auto found = records.find(n);
    out += found != records.end() ? found->second.name : std::string(8, '\0');
  }
  for (int n = 1; n <= count; ++n) {
    const auto found = records.find(n);
    if (found != records.end()) {
      out.append(found->second.registers.begin(), found->second.registers.end());
    } else {
      out += std::string(11, '\0');
    }
  }
  return out;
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
