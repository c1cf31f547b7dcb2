#include "pcm/wave_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "midi/instruments.h"
#include "pcm/mixer.h"
#include "pcm/pcm_voices.h"
#include "common/program_end.h"
#include "support/file_bytes.h"
#include "support/synth_parts.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::le32;

// The header with the 32-bit length fields left out (offsets 4 and 40).
const std::string fixedHeaderFields = std::string("RIFF") + "WAVE" + "fmt " +
                                      std::string("\x10\0\0\0\1\0\1\0\x22\x56\0\0\x22\x56\0\0\1\0\x08\0", 20) +
                                      "data";

std::string withoutLengths(const std::string& header) {
  return header.substr(0, 4) + header.substr(8, 32);
}

struct WaveOutputFiles : ::testing::Test {
  test::TestRun t;
  kelvoran::Run* p = nullptr;
  std::unique_ptr<test::SynthParts> s;
  void SetUp() override { start(); }
  // A fresh synthesizer ready to render, with one tick as one sample.
  void start() {
    s.reset();
    p = &t.fresh();
    p->config.pcmLevelBase = 100;
    p->timing.division = 22050;  // one tick is one sample
    p->timing.tempoBpm = 60;
    loadInstrumentTables(p->instruments, p->config.pcmLevelBase);
    s = std::make_unique<test::SynthParts>(*p);
    createRawSampleFile(s->wave, p->services, false);
  }
  // finishWaveFile returns once OUT.WAV is written (its caller ends the program); true when
  // it did.
  bool finish() {
    try {
      s->finish();
    } catch (const ProgramEnd&) {
      ADD_FAILURE() << "finishWaveFile ended the program itself";
      return false;
    }
    return true;
  }
};

TEST_F(WaveOutputFiles, HeaderAndSamples) {
  s->noteOn(0, 69, 100);
  s->render(2500);  // two writes of 1001 bytes, 498 left in the buffer
  ASSERT_EQ(s->wave.sampleBuffer.size(), 498u);
  const std::string buffered = s->wave.sampleBuffer;
  ASSERT_TRUE(finish());
  const std::string wave = t.dir.read("OUT.WAV");
  ASSERT_EQ(wave.size(), 2544u);
  EXPECT_EQ(le32(wave, 4), 2536u);
  EXPECT_EQ(le32(wave, 40), 2500u);
  EXPECT_EQ(withoutLengths(wave.substr(0, 44)), fixedHeaderFields);
  EXPECT_EQ(wave.substr(2544 - 498), buffered);  // the last flush reached the file
  EXPECT_NE(wave.substr(44, 1000), std::string(1000, '\x80'));
  EXPECT_FALSE(t.dir.exists("TEMP.WAV"));
  EXPECT_EQ(t.screen(), "Done! OUT.WAV created.\n");
  EXPECT_FALSE(s->wave.rawSampleFile.isOpen());
}

TEST_F(WaveOutputFiles, SizesAroundTheCopyBlock) {
  for (const int samples : {1, 1023, 1024, 1025, 2048, 5000}) {
    start();
    s->noteOn(0, 69, 100);
    s->render(static_cast<float>(samples));
    ASSERT_TRUE(finish());
    const std::string wave = t.dir.read("OUT.WAV");
    EXPECT_EQ(wave.size(), 44u + static_cast<unsigned>(samples));
    EXPECT_EQ(le32(wave, 40), static_cast<unsigned>(samples));
  }
}

TEST_F(WaveOutputFiles, NothingRenderedGivesTheBareHeader) {
  t.dir.write("OUT.WAV", std::string(5000, 'x'));  // an earlier result is replaced
  s->render(1000);                              // before any note-on
  ASSERT_TRUE(finish());
  const std::string wave = t.dir.read("OUT.WAV");
  ASSERT_EQ(wave.size(), 44u);
  EXPECT_EQ(le32(wave, 4), 36u);
  EXPECT_EQ(le32(wave, 40), 0u);
  EXPECT_EQ(withoutLengths(wave), fixedHeaderFields);
}

TEST_F(WaveOutputFiles, FailedWritesTakeTheFatalErrorPath) {
  struct Case {
    const char* what;
    void (*prepare)(const std::filesystem::path& dir);
    bool rawOnFullDisk;  // the raw samples written to /dev/full
  };
  const Case cases[] = {
      // TEMP.WAV is made anew, never through a link, so the full disk is the device itself.
      {"TEMP.WAV on a full disk", [](const std::filesystem::path&) {}, true},
      {"OUT.WAV on a full disk",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_symlink("/dev/full", dir / "OUT.WAV");
       },
       false},
      {"OUT.WAV cannot be created",
       [](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "OUT.WAV"); },
       false},
  };
  for (const auto& c : cases) {
    start();
    std::filesystem::remove_all(t.dir.path() / "OUT.WAV");
    c.prepare(t.dir.path());
    if (c.rawOnFullDisk) s->wave.rawSampleFile.open("/dev/full", ByteWriter::Mode::Append);
    s->noteOn(0, 69, 100);
    s->render(3000);
    EXPECT_THROW(s->finish(), FatalError) << c.what;
    EXPECT_EQ(t.screen().find("Done!"), std::string::npos) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(t.dir.path() / "TEMP.WAV") || t.dir.exists("TEMP.WAV"))
        << c.what;  // TEMP.WAV stays behind
  }
}

TEST_F(WaveOutputFiles, TheRawSamplesAreReadBackThroughTheFileThatWroteThem) {
  // What is put at the name meanwhile, or its removal, changes nothing: TEMP.WAV is not
  // opened by name again. The scratch file is the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat((t.dir.path() / "TEMP.WAV").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  s->noteOn(0, 69, 100);
  s->render(2500);
  std::filesystem::remove(t.dir.path() / "TEMP.WAV");
  t.dir.write("TEMP.WAV", std::string(9000, 'p'));
  ASSERT_TRUE(finish());
  const std::string wave = t.dir.read("OUT.WAV");
  ASSERT_EQ(wave.size(), 2544u);
  EXPECT_EQ(wave.find('p', 44), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
