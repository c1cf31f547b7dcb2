#include "speech/speech_assembly.h"

#include <cstddef>
#include <filesystem>
#include <vector>

#include "common/config.h"
#include "common/notices.h"
#include "platform/services.h"
#include "common/program_end.h"
#include "common/rounding.h"
#include "speech/dictionary.h"

namespace kelvoran {
namespace {

// Phoneme recordings: a 44-byte wave header, then unsigned 8-bit mono samples.
static constexpr std::size_t waveHeaderBytes = 44;
// The speech buffer goes to the speech file once it would pass this many bytes.
static constexpr std::size_t speechBufferLimit = 1000;
static constexpr char apostrophe = '\'';

// One text's assembly: the speech file being written and the contraction state.
struct Assembly {
  Speech& speech;
  const SpeechSource& source;
  ByteWriter out;
  bool apostropheMode = false;  // the next word is the tail of a contraction (DON'T, IT'S)
};

// One phoneme code with the file-name prefix its stress digit selects ("1", "2" or none).
struct Phoneme {
  std::string prefix;
  std::string code;
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isMark(char c) { return c == '!' || c == '?' || c == ',' || c == '.' || c == ';'; }
// "[", "\", "]", "^", "_" and the grave accent (codes 91-96) are passed over inside a word.
bool isIgnored(char c) { return c >= 91 && c <= 96; }

bool isUpperCaseCode(const std::string& code) {
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return !code.empty();
}

std::string toUpper(std::string word) {
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

// The codes of a phoneme list. A stress digit or a space ends a code; the digit 1 or 2 names
// its file prefix. Empty codes (a digit followed by a space) are kept here: a contraction tail
// takes the first code as it stands.
std::vector<Phoneme> splitCodes(const std::string& list) {
  std::vector<Phoneme> codes;
  std::string code;
  for (char c : list) {
    if (c == '0' || c == '1' || c == '2' || c == ' ') {
      codes.push_back({c == '1' ? "1" : c == '2' ? "2" : "", code});
      code.clear();
    } else {
      code += c;
    }
  }
  if (!code.empty()) codes.push_back({"", code});
  return codes;
}

void writeBuffer(Assembly& a) {
  a.out.write(a.speech.speechBuffer);
  a.speech.speechBuffer.clear();
}

// The samples of a recording that are spoken: all but its first third (the onset, which joins
// badly); nothing for a recording that is missing or empty.
std::optional<std::string> readSpokenBytes(const Assembly& a, const Phoneme& p) {
  const auto path = workFile(a.source.services,
                             a.source.config.speechDataPath + "/WAVE/" + p.prefix + p.code + ".WAV");
  // A recording that cannot be read (a directory, a device) is one that is missing, and so is
  // a link: it could lead out of the speech folder to any file the user may read.
  if (!isPlainFile(path)) return std::nullopt;
  const auto recording = readWholeFile(path, recordingLimit, ByteReader::Links::Refuse);
  if (!recording || recording->size() <= waveHeaderBytes) return std::nullopt;
  const std::size_t samples = recording->size() - waveHeaderBytes;
  const auto skipped = static_cast<std::size_t>(roundHalfEven(static_cast<double>(samples) / 3));
  return recording->substr(waveHeaderBytes + skipped);
}

void appendBytes(Assembly& a, const std::string& bytes) {
  std::string& buffer = a.speech.speechBuffer;
  buffer += bytes;
  if (bytes.size() + buffer.size() > speechBufferLimit) writeBuffer(a);
}

// Clear speech reads each recording once and keeps it with its pitch marks.
void appendAnalysedPhoneme(Assembly& a, const Phoneme& p) {
  auto& cache = a.speech.clear.phonemes;
  const std::string key = p.prefix + p.code;
  auto found = cache.find(key);
  if (found == cache.end()) {
    std::optional<std::string> bytes = readSpokenBytes(a, p);
    found = cache.emplace(key, bytes ? std::optional(analysePhoneme(std::move(*bytes)))
                                     : std::nullopt).first;
  }
  if (!found->second) return;
  appendBytes(a, found->second->bytes);
  appendToPsola(a.speech.clear.voice, found->second->samples, found->second->marks);
}

void appendPhoneme(Assembly& a, const Phoneme& p) {
  // The dictionary is data: only plain letter codes name a file.
  if (!isUpperCaseCode(p.code)) return;
  if (a.source.config.clearSpeech) {
    appendAnalysedPhoneme(a, p);
    return;
  }
  if (const auto bytes = readSpokenBytes(a, p)) appendBytes(a, *bytes);
}

// A word of letters, perhaps ending in a mark, as it was ended by endChar.
void speakWord(Assembly& a, std::string word, char endChar) {
  if (word.size() == 1 && isMark(word[0])) return;
  if (isMark(word.back())) word.pop_back();
  const auto list = lookUpPhonemes(a.source, word);
  if (!list) return;
  a.source.screen.showPhonemes(*list);
  const std::vector<Phoneme> codes = splitCodes(*list);
  if (a.apostropheMode && !codes.empty()) {
    // The tail of a contraction is one sound: T of DON'T, S of IT'S.
    Phoneme first = codes.front();
    if (word == "T" || word == "S") first.code = word;
    if (!first.code.empty()) appendPhoneme(a, first);
    a.apostropheMode = false;
    return;
  }
  for (const Phoneme& p : codes) {
    if (!p.code.empty()) appendPhoneme(a, p);
  }
  if (endChar == apostrophe) a.apostropheMode = true;
}

// The word loop over the text as read back, line end included. Its last byte (the LF) is never
// looked at, so the CR before it ends the last word.
void speakText(Assembly& a, const std::string& text) {
  std::string word;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char ch = text[i];
    if (isLetter(ch)) {
      word += ch;
      continue;
    }
    if (isIgnored(ch)) continue;
    if (isMark(ch)) word += ch;
    if (word.empty()) continue;
    speakWord(a, toUpper(word), ch);
    word.clear();
  }
}

// Writes the pending text to its scratch file, consumes it, and reads it back.
std::string takePendingText(Speech& speech, const Services& services) {
  const auto path = scratchFile(services, speechTextFileName);
  ByteWriter textFile;
  textFile.open(path, ByteWriter::Mode::Private, shownScratchFile(services, speechTextFileName));
  textFile.write(speech.pendingLyric + "\r\n");
  ByteReader written = textFile.closeForReading();
  speech.pendingLyric.clear();
  std::string text(written.size(), '\0');
  if (written.read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size()) {
    fatal(shownScratchFile(services, speechTextFileName) + " ended early");
  }
  return text;
}

}  // namespace

namespace {

bool speechOn(const Config& config) { return config.speechEnabled == 1; }

bool channelInRange(const Config& config) {
  return config.speechChannel >= 1 && config.speechChannel <= 16;
}

}  // namespace

void reportImpossibleSpeech(const Config& config, const Services& services, Notices& notices) {
  if (!speechOn(config)) return;
  const std::optional<std::string>& word = config.speechChannelWord;
  if (!word) {
    notices.sayOnce("speech is on but no speech channel is given (the second word or -s); the lyrics are not spoken");
  } else if (!channelInRange(config)) {
    // abc, 0 and 17 alike: none of them names a channel.
    notices.sayOnce("speech channel " + *word + " is not a channel 1-16; the lyrics are not spoken");
  }
  const std::filesystem::path folder = workFile(services, config.speechDataPath);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    notices.sayOnce("speech folder " + config.speechDataPath +
                  " does not exist; the lyrics are not spoken");
  }
}

void reportSilentSpeechChannel(const Config& config, int speechPitch, Notices& notices) {
  if (!speechOn(config) || !channelInRange(config) || speechPitch != 0) return;
  notices.say("speech channel " + std::to_string(config.speechChannel) +
                " sounds no note; the lyrics are not spoken");
}

void assembleSpeech(Speech& speech, const SpeechSource& source) {
  if (speech.pendingLyric.empty()) return;
  speech.speechReady = 1;
  speech.speechFile.close();
  speech.speechReadPos = 0;
  speech.speechTargetPos = 0;
  const std::string text = takePendingText(speech, source.services);

  const auto speechPath = scratchFile(source.services, speechFileName);
  Assembly a{speech, source, {}};
  a.out.open(speechPath, ByteWriter::Mode::Private, shownScratchFile(source.services, speechFileName));
  speech.speechBuffer.clear();
  if (source.config.clearSpeech) speech.clear.voice = {};
  speakText(a, text);
  if (source.config.clearSpeech) startClearSpeech(speech.clear);
  writeBuffer(a);
  speech.speechFile = a.out.closeForReading();
  speech.speechReady = 1;
}

}  // namespace kelvoran
