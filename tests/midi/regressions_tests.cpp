// Inputs that once went wrong under the player fuzzer, stored as it ran them: a first byte that
// picked the output, then the MIDI file. Each is replayed in every output with the fuzzer's
// instant outputs; any orderly end is right, and the sanitizer build catches what is not.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_bytes.h"
#include "support/instant_outputs.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

TEST(FuzzRegressions, EveryStoredInputEndsInAnOrderlyWayInEveryOutput) {
  const std::filesystem::path dir = KELVORAN_TEST_DATA "/midi_data/regressions";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string input = test::readFile(entry.path());
    ASSERT_FALSE(input.empty()) << entry.path();
    for (const char* config : test::fuzzModeConfigs) {
      test::TestRun t;
      test::CaptureMpuPort mpu;
      test::CountingOplPort opl;
      test::InstantAudioOutput audio(t.keyboard);
      t.run().services.mpu = &mpu;
      t.run().services.opl = &opl;
      t.run().services.audio = &audio;
      t.config(config);
      t.dir.write("SONG.MID", input.substr(1));
      const RunResult result = t.runCommand("SONG.MID 1");
      EXPECT_TRUE(result.status == 0 || result.status == 1) << entry.path() << " " << config;
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0);  // the fixtures were found
}

}  // namespace
}  // namespace kelvoran
