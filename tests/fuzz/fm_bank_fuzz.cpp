// Fuzzes the FM bank loader with any INSTDATA.FMI: it is read, or refused with its message, or
// ends in the fatal-error path; nothing may be stored past the bank's 129 records.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devices/fm_bank.h"
#include "platform/environment.h"
#include "shell/player.h"
#include "shell/program_end.h"
#include "support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return std::filesystem::path(pattern);
  }();
  {
    std::ofstream out(dir / fmBankFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  test::ScriptedKeyboard keyboard;
  test::FakeClock clock;
  test::RecordingView view;
  MapEnvironment environment;
  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = &view;
  services.environment = &environment;
  services.workDir = dir;
  auto player = std::make_unique<Player>(services);
  try {
    loadFmBank(*player);
  } catch (const ProgramEnd&) {
  } catch (const FatalError&) {
  }
  // Record 0 is never loaded.
  for (auto byte : player->fmBank[0].registers) {
    if (byte != 0) __builtin_trap();
  }
  return 0;
}
