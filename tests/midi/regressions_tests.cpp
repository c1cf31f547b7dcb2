// Inputs that once crashed the player under the fuzzer, replayed in the modes it ran them in.
// Each file's first byte chose the output (even: wave file, odd: MPU-401 capture); the rest is
// the MIDI file. Any orderly end is right; the sanitizer build catches what is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mpu_port.h"
#include "support/test_player.h"

namespace kelvoran {
namespace {

struct CaptureMpuPort : RecordingMpuPort {
  bool isCapture() const override { return true; }
};

TEST(FuzzRegressions, EveryStoredInputEndsInAnOrderlyWay) {
  const std::filesystem::path dir = KELVORAN_TEST_DATA "/midi_data/regressions";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    ASSERT_FALSE(input.empty()) << entry.path();
    test::TestPlayer t;
    CaptureMpuPort mpu;
    t.player->services.mpu = &mpu;
    t.config(input[0] % 2 == 0 ? "4,0,100\nspeech\n" : "2,0,100\nspeech\n");
    t.dir.write("SONG.MID", input.substr(1));
    const RunResult result = t.run("SONG.MID 1");
    EXPECT_TRUE(result.status == 0 || result.status == 1) << entry.path();
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace kelvoran
