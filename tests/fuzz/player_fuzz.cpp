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
#include "platform/audio_output.h"
#include "platform/mpu_port.h"
#include "platform/opl_port.h"
#include "shell/player.h"
#include "shell/program.h"
#include "support/fakes.h"
#include "support/test_player.h"

namespace {

// MIDI bytes captured as to a file: no real-time waits, so the input decides the work.
struct CaptureMpuPort : kelvoran::RecordingMpuPort {
  bool isCapture() const override { return true; }
};

// The FM chip's registers are only counted, and its audio output takes every wait at once.
struct CountingOplPort : kelvoran::OplPort {
  long writes = 0;
  void write(int reg, int) override {
    if (reg < 0 || reg > 0x1FF) __builtin_trap();  // only the two register arrays exist
    ++writes;
  }
};

struct InstantAudioOutput : kelvoran::AudioOutput {
  void addSource(kelvoran::AudioSource&) override {}
  bool open() override { return true; }
  bool isOpen() const override { return true; }
  void play(std::int64_t) override {}
  std::string close() override { return {}; }
};

// A rest of many hours renders gigabytes of samples in wave-file mode, which is right but
// would make the fuzzer crawl and fill the disk: files are limited to 8 MB, so such a render
// ends in the fatal-error path of a full disk, which is worth fuzzing too.
void limitFileSize() {
  static const bool limited = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8 << 20, 8 << 20};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }();
  (void)limited;
}

const std::filesystem::path& workDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    // The loader refuses to go on without an FM bank.
    std::filesystem::copy_file(kelvoran::test::builtBankFile(), std::filesystem::path(pattern) / "INSTDATA.FMI");
    return std::filesystem::path(pattern);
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
  static const char* configs[] = {"4,0,100\nspeech\n", "2,0,100\nspeech\n", "1,0,100\nspeech\n"};
  const char* config = configs[data[0] % 3];
  writeFile("KELVORAN.CFG", reinterpret_cast<const std::uint8_t*>(config), std::strlen(config));
  writeFile("SONG.MID", data + 1, size - 1);

  test::ScriptedKeyboard keyboard;
  test::FakeClock clock;
  test::RecordingView view;
  MapEnvironment environment;
  CaptureMpuPort mpu;
  CountingOplPort opl;
  InstantAudioOutput audio;
  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = &view;
  services.environment = &environment;
  services.mpu = &mpu;
  services.opl = &opl;
  services.audio = &audio;
  services.workDir = workDir();
  auto player = std::make_unique<Player>(services);
  runProgram(*player, "SONG.MID 1");
  return 0;
}
