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
#include "shell/run.h"
#include "common/program_end.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  static const std::filesystem::path dir = test::makeScratchDirectory();
  {
    std::ofstream out(dir / fmBankFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  test::FakePlatform platform;
  auto run = std::make_unique<kelvoran::Run>(platform.services(dir));
  try {
    run->fmBank = loadFmBank(run->messages, run->notices, dir / fmBankFileName);
  } catch (const ProgramEnd&) {
  } catch (const FatalError&) {
  }
  // Record 0 is never loaded.
  for (auto byte : run->fmBank[0].registers) {
    if (byte != 0) __builtin_trap();
  }
  return 0;
}
