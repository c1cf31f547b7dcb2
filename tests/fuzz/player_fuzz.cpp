// Fuzzes the whole player with a MIDI file. The first input byte picks the output (wave file,
// MPU-401 capture or FM chip); the rest is the file. Every end of the program is allowed; a
// crash, a hang or a sanitizer report is a finding.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/environment.h"
#include "shell/run.h"
#include "shell/program.h"
#include "fuzz/fuzz_support.h"
#include "support/instant_outputs.h"
#include "support/test_run.h"

namespace {

// A rest of many hours renders gigabytes of samples in wave-file mode, which is right but
// would make the fuzzer crawl and fill the disk: files are limited to 1 MB (24 seconds of
// sound, some tens of milliseconds of instrumented mixing), so such a render ends in the
// fatal-error path of a full disk, which is worth fuzzing too.
void limitFileSize() {
  static const bool limited = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }();
  (void)limited;
}

const std::filesystem::path& workDir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path made = kelvoran::test::makeScratchDirectory();
    // The loader refuses to go on without an FM bank.
    std::filesystem::copy_file(kelvoran::test::builtBankFile(), made / "INSTDATA.FMI");
    return made;
  }();
  return dir;
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(workDir() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  if (size == 0) return 0;
  limitFileSize();
  const char* config = test::fuzzModeConfigs[data[0] % 3];
  writeFile("KELVORAN.CFG", reinterpret_cast<const std::uint8_t*>(config), std::strlen(config));
  writeFile("SONG.MID", data + 1, size - 1);

  test::FakePlatform platform;
  test::CaptureMpuPort mpu;
  test::CountingOplPort opl;
  test::InstantAudioOutput audio(platform.keyboard);
  Services services = platform.services(workDir());
  services.mpu = &mpu;
  services.opl = &opl;
  services.audio = &audio;
  auto run = std::make_unique<kelvoran::Run>(services);
  runProgram(*run, {"SONG.MID", "1"});
  return 0;
}
