// Every kind of input, endless (/dev/zero) or larger than its limit, given to the three
// programs with 1 GiB of address space: a message naming the file and status 1, never an
// abort or a run until memory is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;

// The sanitizers reserve terabytes of address space, so there the limit cannot be set; the
// inputs are refused all the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

const fs::path speechTree = fs::path(KELVORAN_TEST_DATA) / "speech_data" / "tree";

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the shell command in the folder with at most 1 GiB of address space.
Ended limited(const test::TempDir& dir, const std::string& command) {
  const std::string limit = sanitized ? "" : "ulimit -v 1048576; ";
  const std::string line = "cd '" + dir.path().string() + "' && (" + limit +
                           "HOME=. XDG_CONFIG_HOME=./.config timeout -s KILL 60 " + command +
                           ") </dev/null >out.txt 2>err.txt";
  const int raw = std::system(line.c_str());
  Ended run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = dir.read("out.txt");
  run.err = dir.read("err.txt");
  return run;
}

// A file of `bytes` zero bytes that takes no room on the disk.
void sparse(const fs::path& path, std::uintmax_t bytes) {
  fs::remove(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);
  fs::resize_file(path, bytes);
}

TEST(InputLimits, EndlessAndOversizedInputsOfEveryKind) {
  test::TempDir dir;
  test::putBank(dir);
  dir.write("SONG.MID", test::MidiBuilder{}.text(0, "one").noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack().file());
  fs::create_symlink("/dev/zero", dir.path() / "ZERO.MID");
  fs::create_symlink("/dev/zero", dir.path() / "zero.fmi");
  fs::create_symlink("/dev/zero", dir.path() / "zero.sbi");
  sparse(dir.path() / "BIG.MID", (1ULL << 30) + 1);
  const std::string player = "'" KELVORAN_BINARY "' ";
  const std::string convert = "'" KELVORAN_CONVERT_BINARY "' ";
  const std::string bank = "'" KELVORAN_BANK_TOOL "' ";
  struct Case {
    std::string what;
    std::string config;  // KELVORAN.CFG: its text, or "zero" for a link to /dev/zero
    void (*prepare)(const fs::path& dir);
    std::string command;
    std::string said;  // in standard error, or in standard output where the screen says it
  };
  const auto none = [](const fs::path&) {};
  const Case cases[] = {
      {"MIDI file /dev/zero", "4,0,100\nspeech\n", none, player + "ZERO.MID", "Not a valid MIDI file."},
      {"MIDI file /dev/zero merged", "4,0,100\nspeech\n", none, player + "--merge ZERO.MID", "Not a valid MIDI file."},
      {"MIDI file over 1 GiB", "4,0,100\nspeech\n", none, player + "--merge BIG.MID", "BIG.MID is larger than 1 GiB"},
      {"standard input /dev/zero", "4,0,100\nspeech\n", none, "cat /dev/zero | " + player + "--merge -",
       "(stdin) is larger than 1 GiB"},
      {"configuration /dev/zero", "zero", none, player + "SONG.MID", "KELVORAN.CFG is larger than 64 KiB"},
      {"configuration over 64 KiB", "4,0,100\nspeech\n" + std::string(70000, '\n'), none, player + "SONG.MID",
       "KELVORAN.CFG is larger than 64 KiB"},
      {"bank /dev/zero", "4,0,100\nspeech\n", none, player + "-b zero.fmi SONG.MID", "Invalid FMT instrument file!"},
      {"dictionary file over 64 MiB", "4,1,100\ntree\n",
       [](const fs::path& d) { sparse(d / "tree/DICT/O/N.DAT", (64ULL << 20) + 1); }, player + "SONG.MID 1",
       "N.DAT is larger than 64 MiB"},
      {"recording over 64 MiB", "4,1,100\ntree\n",
       [](const fs::path& d) { sparse(d / "tree/WAVE/ONE.WAV", (64ULL << 20) + 1); }, player + "SONG.MID 1",
       "ONE.WAV is larger than 64 MiB"},
      {"kelvoran-convert of a file over 1 GiB", "", none, convert + "BIG.MID out.mid", "BIG.MID is larger than 1 GiB"},
      {"kelvoran-bank import of /dev/zero", "", none, bank + "import zero.sbi -o out.fmi", "zero.sbi is larger than 16 MiB"},
      {"kelvoran-bank show of /dev/zero", "", none, bank + "show zero.fmi", "zero.fmi is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.path() / "KELVORAN.CFG");
    if (c.config == "zero") {
      fs::create_symlink("/dev/zero", dir.path() / "KELVORAN.CFG");
    } else {
      dir.write("KELVORAN.CFG", c.config);
    }
    fs::remove_all(dir.path() / "tree");
    fs::copy(speechTree, dir.path() / "tree", fs::copy_options::recursive);
    c.prepare(dir.path());
    const Ended run = limited(dir, c.command);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE((run.err + run.out).find(c.said), std::string::npos) << run.err << run.out;
    EXPECT_FALSE(dir.exists("out.mid") || dir.exists("out.fmi"));
  }
  // An endless input read whole: memory runs out first under the limit, which is said.
  if (!sanitized) {
    const Ended run = limited(dir, convert + "ZERO.MID out.mid");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvoran-convert: out of memory\n");
  }
}

}  // namespace
}  // namespace kelvoran
