#include "speech/dictionary.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "platform/byte_file.h"
#include "common/config.h"
#include "platform/services.h"
#include "speech/speech_assembly.h"

namespace kelvoran {
namespace {

// Words of two or more letters: DICT/L1/L2.DAT; words of one letter: DICT/L1.DAT.
std::filesystem::path dictionaryFile(const SpeechSource& source, const std::string& word) {
  std::string name = source.config.speechDataPath + "/DICT/" + word[0];
  if (word.size() >= 2) name += std::string("/") + word[1];
  return workFile(source.services, name + ".DAT");
}

// One line without its line end (LF, or CR LF); false at the end of the file.
bool readLine(ByteReader& file, std::string& line) {
  line.clear();
  int c = file.next();
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = file.next()) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The first line that begins with the word, or nothing.
std::optional<std::string> firstLineBeginningWith(const std::filesystem::path& path,
                                                  const std::string& word) {
  // A file that cannot be read (none, a directory, a device) holds no words; reading on
  // would end the render or, from an endless device, never end.
  // Nor is a link followed out of the speech folder.
  if (!isPlainFile(path)) return std::nullopt;
  ByteReader file;
  if (!file.open(path, ByteReader::Links::Refuse)) return std::nullopt;
  if (file.size() > dictionaryFileLimit.bytes) refuseLargerThan(path, dictionaryFileLimit);
  std::string line;
  while (readLine(file, line)) {
    if (line.compare(0, word.size(), word) == 0) return line;
  }
  return std::nullopt;
}

// The text from `from` up to and including its k-th space, or to its end.
std::string throughKthSpace(const std::string& text, std::size_t from, std::size_t k) {
  if (from >= text.size()) return "";
  std::size_t end = from;
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t space = text.find(' ', end);
    if (space == std::string::npos) return text.substr(from);
    end = space + 1;
  }
  return text.substr(from, end - from);
}

}  // namespace

std::optional<std::string> lookUpPhonemes(const SpeechSource& source, const std::string& word) {
  const auto line = firstLineBeginningWith(dictionaryFile(source, word), word);
  if (!line) return std::nullopt;
  const std::size_t space = line->find(' ');
  if (space == std::string::npos) return std::nullopt;  // a line without codes: not an entry
  // The entry is "WORD  CODES"; a longer word's line lends one code per letter of the word.
  const std::string entry =
      space == word.size() ? *line : word + "  " + throughKthSpace(*line, space + 2, word.size());
  const std::size_t codesAt = word.size() + 2;
  return codesAt < entry.size() ? entry.substr(codesAt) : "";
}

}  // namespace kelvoran
