// Fuzzes the readers of the settings: KELVORAN.CFG, BLASTER and the command line. Input: the
// three texts separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/config.h"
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
    parseCommandWords(c, command);
  } catch (const FatalError&) {
  }
  return 0;
}
