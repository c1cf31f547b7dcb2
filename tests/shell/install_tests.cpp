// The installed program: put into a fresh prefix, run from an empty directory, it finds its
// configuration, bank and speech data beside itself and renders a demo song.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/test_player.h"

namespace kelvoran {
namespace {

TEST(Install, TheInstalledProgramRendersADemoSongFromAnEmptyDirectory) {
  test::TempDir prefix;
  test::TempDir work;
  const std::string install = "'" KELVORAN_CMAKE "' --install '" KELVORAN_BUILD_DIR "' --prefix '" +
                              prefix.path().string() + "' >'" + prefix.path().string() + "/install.log' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << prefix.read("install.log");
  const auto share = prefix.path() / "share/kelvoran";
  for (const char* file : {"KELVORAN.CFG", "INSTDATA.FMI", "songs/TWINKLE.KAR", "speech/DICT"}) {
    EXPECT_TRUE(std::filesystem::exists(share / file)) << file;
  }
  const std::string run = "cd '" + work.path().string() + "' && HOME=. XDG_CONFIG_HOME=./.config '" +
                          (prefix.path() / "bin/kelvoran").string() + "' '" +
                          (share / "songs/TWINKLE.KAR").string() + "' 1 </dev/null >out.txt 2>err.txt";
  const int status = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << work.read("err.txt");
  EXPECT_EQ(work.read("out.txt"), "Done! OUT.WAV created.\n");
  const std::string wave = work.read("OUT.WAV");
  EXPECT_GT(wave.size(), 44u + 22050u * 10);  // the song lasts about thirty seconds
  EXPECT_GT(work.read("tts.wav").size(), 0u);  // its lyrics were spoken
  // The bank command is installed beside it and reads the installed bank.
  const std::string show = "'" + (prefix.path() / "bin/kelvoran-bank").string() + "' show '" +
                           (share / "INSTDATA.FMI").string() + "' >'" + work.path().string() + "/bank.txt'";
  EXPECT_EQ(std::system(show.c_str()), 0);
  EXPECT_NE(work.read("bank.txt").find("\nrecord 49 \"Piano   \""), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
