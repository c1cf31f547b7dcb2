// Fuzzes the speech assembly with a lyric text and a dictionary file. Input: the text, a NUL
// byte, then the dictionary, which is written as the dictionary file of every word the text
// holds, so any line may match. The recordings are the tiny tree of the speech tests.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "shell/run.h"
#include "common/program_end.h"
#include "speech/speech_assembly.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::filesystem::path& workDir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path made = kelvoran::test::makeScratchDirectory();
    std::filesystem::create_directory(made / "speech");
    std::filesystem::copy(std::filesystem::path(KELVORAN_TEST_DATA) / "speech_data" / "tree" / "WAVE",
                          made / "speech" / "WAVE", std::filesystem::copy_options::recursive);
    return made;
  }();
  return dir;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// DICT/L1.DAT and DICT/L1/L2.DAT of each word of letters (more than enough: marks and codes
// 91-96 inside a word are not split on here).
std::set<std::string> dictionaryFiles(std::string_view text) {
  std::set<std::string> files;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isLetter(text[i]) || (i > 0 && isLetter(text[i - 1]))) continue;
    files.insert(std::string(1, upper(text[i])) + ".DAT");
    for (std::size_t j = i + 1; j < text.size() && j < i + 8; ++j) {
      if (isLetter(text[j])) {
        files.insert(std::string(1, upper(text[i])) + "/" + upper(text[j]) + ".DAT");
        break;
      }
    }
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos || nul == 0) return 0;  // no text: nothing is spoken
  const std::string_view text = input.substr(0, nul);
  const std::string_view dictionary = input.substr(nul + 1);

  const std::filesystem::path dict = workDir() / "speech" / "DICT";
  std::filesystem::remove_all(dict);
  for (const std::string& name : dictionaryFiles(text)) {
    std::filesystem::create_directories((dict / name).parent_path());
    std::ofstream out(dict / name, std::ios::binary | std::ios::trunc);
    out.write(dictionary.data(), static_cast<std::streamsize>(dictionary.size()));
  }

  test::FakePlatform platform;
  auto run = std::make_unique<kelvoran::Run>(platform.services(workDir()));
  run->config.speechDataPath = "speech";
  const SpeechSource source{run->config, run->services, run->messages};
  Speech speech;
  speech.pendingLyric = std::string(text);
  const int speechPitch = 350;  // one speech byte a sample
  try {
    assembleSpeech(speech, source);
  } catch (const FatalError&) {
  }
  // The text is taken, and the speech file is read back from its first byte to its end.
  if (speech.speechReady != 1 || !speech.pendingLyric.empty()) __builtin_trap();
  for (int byte = nextSpeechByte(speech, speechPitch); byte >= 0; byte = nextSpeechByte(speech, speechPitch)) {
    if (byte > 255) __builtin_trap();
  }
  return 0;
}
