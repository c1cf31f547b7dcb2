// The installed program: put into a fresh prefix and run from an empty directory, it finds its
// configuration, bank, demo songs and speech data beside itself. The installed configuration
// plays through the FM synthesizer; kelvoran-demo renders the demo songs with spoken lyrics.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

struct Install : ::testing::Test {
  static inline test::TempDir* prefix = nullptr;

  static void SetUpTestSuite() {
    prefix = new test::TempDir;
    const std::string install = "'" KELVORAN_CMAKE "' --install '" KELVORAN_BUILD_DIR "' --prefix '" +
                                prefix->path().string() + "' >'" + prefix->path().string() +
                                "/install.log' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << prefix->read("install.log");
  }
  static void TearDownTestSuite() {
    delete prefix;
    prefix = nullptr;
  }

  test::TempDir work;

  // Runs an installed program in the empty working directory; its exit status.
  int run(const std::string& program, const std::string& arguments,
          const std::string& environment = "") {
    const std::string command = "cd '" + work.path().string() + "' && HOME=. XDG_CONFIG_HOME=./.config " +
                                environment + " '" + (prefix->path() / "bin" / program).string() +
                                "' " + arguments + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What is in the working directory, the program's own output files left aside.
  std::vector<std::string> leftInWorkDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string sourceSong(const char* name) {
  return std::string(KELVORAN_TEST_DATA) + "/../data/" + name;
}

TEST_F(Install, EverythingIsInstalled) {
  const auto root = prefix->path();
  for (const char* file :
       {"bin/kelvoran", "bin/kelvoran-convert", "bin/kelvoran-bank", "bin/kelvoran-demo", "share/kelvoran/KELVORAN.CFG",
        "share/kelvoran/INSTDATA.FMI", "share/kelvoran/songs/TWINKLE.KAR",
        "share/kelvoran/songs/ROWBOAT.KAR", "share/kelvoran/songs/MARYLAMB.KAR",
        "share/kelvoran/speech/DICT", "share/kelvoran/speech/WAVE/1AH.WAV",
        "share/man/man1/kelvoran.1.gz", "share/man/man1/kelvoran-convert.1.gz",
        "share/man/man1/kelvoran-demo.1.gz", "share/man/man1/kelvoran-bank.1.gz",
        "share/doc/kelvoran/copyright",
        "share/doc/kelvoran/changelog.Debian.gz"}) {
    EXPECT_TRUE(std::filesystem::exists(root / file)) << file;
  }
}

// `kelvoran TWINKLE.KAR` in an empty directory finds the installed song and plays it through
// the FM synthesizer (here into a file, as there is no sound device to listen to): as long as
// the build's program plays it in FM mode, and nothing written into the directory.
TEST_F(Install, TheInstalledProgramPlaysADemoSongByNameThroughTheFmSynthesizer) {
  const std::string wav = (work.path() / "fm.wav").string();
  ASSERT_EQ(run("kelvoran", "TWINKLE.KAR", "KELVORAN_AUDIO_FILE='" + wav + "'"), 0)
      << work.read("err.txt");
  const std::string installed = work.read("fm.wav");
  EXPECT_GT(installed.size(), 44u + 44100u * 4 * 20);  // the song lasts about thirty seconds
  EXPECT_EQ(leftInWorkDir(), std::vector<std::string>{"fm.wav"});

  test::TempDir build;
  build.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  const auto outcome = test::runKelvoran(build, "'" + sourceSong("TWINKLE.KAR") + "'", "",
                                         "KELVORAN_AUDIO_FILE=fm.wav");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // A capture's waits do not depend on a measured delay loop: the same bytes each time.
  EXPECT_TRUE(build.read("fm.wav") == installed);
}

// The bank command is installed beside it and reads the installed bank.
// Every command its help names is the installed program's own: the installed bank is shown,
// exported and compiled again to the same bytes.
TEST_F(Install, TheBankCommandShowsExportsAndCompilesTheInstalledBank) {
  const std::string bank = (prefix->path() / "share/kelvoran/INSTDATA.FMI").string();
  ASSERT_EQ(run("kelvoran-bank", "--help"), 0);
  for (const char* verb : {"import", "show", "export", "compile"}) {
    EXPECT_NE(work.read("out.txt").find(std::string("kelvoran-bank ") + verb + " "), std::string::npos) << verb;
  }
  ASSERT_EQ(run("kelvoran-bank", "show '" + bank + "'"), 0) << work.read("err.txt");
  EXPECT_NE(work.read("out.txt").find("\nrecord 49 \"Piano   \""), std::string::npos);
  ASSERT_EQ(run("kelvoran-bank", "export '" + bank + "' -o bank.txt"), 0) << work.read("err.txt");
  ASSERT_EQ(run("kelvoran-bank", "compile bank.txt -o AGAIN.FMI"), 0) << work.read("err.txt");
  EXPECT_EQ(work.read("err.txt"), "");
  EXPECT_EQ(work.read("AGAIN.FMI"), test::readFile(bank));
}

// kelvoran-demo --render puts each demo song, its lyrics spoken, into the directory asked for:
// the same bytes the build's program renders from the song with the build's speech data, and
// no scratch file anywhere in sight.
TEST_F(Install, TheDemoRendersEveryDemoSongWithSpokenLyrics) {
  std::filesystem::create_directory(work.path() / "renders");
  ASSERT_EQ(run("kelvoran-demo", "--render renders"), 0) << work.read("err.txt");
  EXPECT_EQ(leftInWorkDir(), std::vector<std::string>{"renders"});
  std::vector<std::string> renders;
  for (const auto& entry : std::filesystem::directory_iterator(work.path() / "renders")) {
    renders.push_back(entry.path().filename().string());
  }
  std::sort(renders.begin(), renders.end());
  EXPECT_EQ(renders, (std::vector<std::string>{"MARYLAMB.WAV", "ROWBOAT.WAV", "TWINKLE.WAV"}));
  EXPECT_NE(work.read("out.txt").find("kelvoran-demo: renders/TWINKLE.WAV\n"), std::string::npos)
      << work.read("out.txt");

  test::TempDir build;
  build.write("KELVORAN.CFG",
              "4,1,100\n" + (prefix->path() / "share/kelvoran/speech").string() + "\n");
  const auto outcome = test::runKelvoran(build, "'" + sourceSong("TWINKLE.KAR") + "' 1");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_GT(build.read("tts.wav").size(), 0u);  // the lyrics were spoken
  EXPECT_TRUE(build.read("OUT.WAV") == work.read("renders/TWINKLE.WAV"));
}

// The demo passes any song name on whole and renders it with --merge when asked: a format-1
// song named with a blank, bytes beyond ASCII or a leading "-".
TEST_F(Install, TheDemoRendersSongsOfAnyName) {
  std::filesystem::create_directory(work.path() / "renders");
  // Format 1, two tracks of a second's note each, played together once merged.
  const auto chunk = [](const test::Bytes& track) {
    const auto n = static_cast<std::uint32_t>(track.size());
    return std::string("MTrk") + char(n >> 24) + char(n >> 16 & 0xFF) + char(n >> 8 & 0xFF) + char(n & 0xFF) +
           std::string(track.begin(), track.end());
  };
  const std::string twoTracks =
      std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14) +
      chunk(test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(192, 0, 60).endOfTrack().track) +
      chunk(test::MidiBuilder{}.noteOn(0, 1, 64, 64).noteOff(192, 1, 64).endOfTrack().track);
  std::string names;
  for (const std::string name : {"my song", "ünïcode", "-dash"}) {
    work.write(name + ".kar", twoTracks);
    names += " './" + name + ".kar'";
  }
  ASSERT_EQ(run("kelvoran-demo", "--merge --render renders --" + names), 0) << work.read("err.txt");
  for (const std::string name : {"my song", "ünïcode", "-dash"}) {
    EXPECT_NE(work.read("out.txt").find("kelvoran-demo: renders/" + name + ".WAV\n"), std::string::npos)
        << work.read("out.txt");
    EXPECT_GT(work.read("renders/" + name + ".WAV").size(), 44u + 22050u / 2) << name;
  }
}

// Played live, the demo uses the FM synthesizer whatever the current directory configures (a
// wave-file render here), and names the songs it cannot find.
TEST_F(Install, TheDemoPlaysThroughTheFmSynthesizerWhateverIsConfiguredHere) {
  work.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  const std::string wav = (work.path() / "fm.wav").string();
  EXPECT_EQ(run("kelvoran-demo", "rowboat", "KELVORAN_AUDIO_FILE='" + wav + "'"), 0)
      << work.read("err.txt");
  EXPECT_GT(work.read("fm.wav").size(), 44u + 44100u * 4 * 10);
  EXPECT_EQ(leftInWorkDir(), (std::vector<std::string>{"KELVORAN.CFG", "fm.wav"}));

  EXPECT_EQ(run("kelvoran-demo", "NOSUCHSONG"), 1);
  EXPECT_EQ(work.read("err.txt"), "kelvoran-demo: no song NOSUCHSONG\n");
  EXPECT_EQ(run("kelvoran-demo", "--bogus"), 2);
  EXPECT_NE(work.read("err.txt").find("usage: kelvoran-demo"), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
