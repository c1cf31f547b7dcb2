// Fuzzes the readers of the settings: KELVORAN.CFG, BLASTER and the command line. Input: the
// three texts separated by NUL bytes, the command line's words one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "shell/config_reading.h"
#include "common/program_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
  const std::string_view config = input.substr(0, first);
  const std::string_view blaster =
      first == std::string_view::npos ? "" : input.substr(first + 1, second - first - 1);
  const std::string_view command = second == std::string_view::npos ? "" : input.substr(second + 1);
  Config c;
  try {
    parseConfigText(c, config);
  } catch (const FatalError&) {
  }
  parseBlaster(c, std::string(blaster));
  // The ports always end up usable.
  if ((c.cardBasePort > 0x240 && c.cardBasePort != 0x380) || c.cardBasePort <= 0 || c.mpuPort == 0) {
    __builtin_trap();
  }
  try {
    // The rest of the input is the command line's words, one per line.
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= command.size();) {
      const std::size_t end = std::min(command.find('\n', at), command.size());
      words.emplace_back(command.substr(at, end - at));
      at = end + 1;
    }
    if (command.empty()) words.clear();
    parseCommandWords(c, words);
  } catch (const FatalError&) {
  }
  return 0;
}
