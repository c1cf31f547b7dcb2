// The README's command lines, run as written from a fresh folder: the batch examples among
// them, whose output folder is not made beforehand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/file_bytes.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;

TEST(ReadmeCommands, RunAsWrittenFromAFreshFolder) {
  const std::string readme = test::readFile(fs::path(KELVORAN_TEST_DATA) / "../README.md");
  struct Case {
    const char* line;      // as the README has it, after its indent
    const char* produced;  // a file it makes
  };
  const Case cases[] = {
      {"printf '%s\\0' *.mid | xargs -0 -P 4 -I{} kelvoran --merge -M wave -o {}.wav -- {}", "my song.mid.wav"},
      {"kelvoran --merge -M wave -o out/ -j 4 folder/", "out/b.wav"},
      {"kelvoran --gm --merge -M mpu -o song.bin song.mid    # every message and SysEx, as read", "song.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_NE(readme.find("    " + std::string(c.line) + "\n"), std::string::npos) << "not in the README";
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
    test::putBank(dir);
    test::MidiBuilder format1;
    format1.formatLow = 1;
    format1.program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
    for (const char* name : {"song.mid", "my song.mid", "folder/a.mid", "folder/b.mid"}) dir.write(name, format1.file());
    // "kelvoran" is the build's program, first on the PATH; the user's own settings are kept out.
    fs::create_directory(dir.path() / "bin");
    fs::create_symlink(KELVORAN_BINARY, dir.path() / "bin" / "kelvoran");
    const std::string command = "cd '" + dir.path().string() + "' && HOME=. XDG_CONFIG_HOME=./.config PATH=\"$PWD/bin:$PATH\" sh -c '" +
                                [&] {
                                  std::string quoted;
                                  for (const char ch : std::string(c.line)) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
                                  return quoted;
                                }() + "' >out.txt 2>err.txt </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("err.txt");
    EXPECT_TRUE(dir.exists(c.produced)) << dir.read("err.txt");
  }
}

}  // namespace
}  // namespace kelvoran
