// The speech tree builder (tools/build_speech_tree.py) run on a small dictionary: the files it
// writes are the formats the player reads, and the player speaks from them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/run.h"
#include "speech/speech_assembly.h"
#include "support/file_bytes.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

constexpr const char* builder = KELVORAN_TEST_DATA "/../tools/build_speech_tree.py";

// Every phoneme code of the pronouncing dictionary.
constexpr const char* codes[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                 "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                 "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                 "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

using test::le;

struct SpeechTreeTool : ::testing::Test {
  static inline test::TempDir* dir = nullptr;

  // The tree is built once for all tests here: it takes a few seconds.
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    dir->write("dict.txt",
               "a AH\n"
               "hello HH AH L OW\n"
               "hello(2) HH EH L OW\n"
               "theater TH IY AH T ER\n"
               "the DH AH\n"
               "don't D OW N T\n"
               "b.c. B IY S IY\n"
               "zoo Z UW\n");
    const std::string command = "python3 '" + std::string(builder) + "' '" +
                                (dir->path() / "tree").string() + "' --dictionary '" +
                                (dir->path() / "dict.txt").string() + "' --jobs 2 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

TEST_F(SpeechTreeTool, WritesOneSortedFilePerLettersOfWordsOfLettersOnly) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: no such file
  };
  const Case cases[] = {
      {"tree/DICT/A.DAT", "A  AH\r\n"},
      {"tree/DICT/H/E.DAT", "HELLO  HH AH L OW\r\n"},  // the first pronunciation only
      {"tree/DICT/T/H.DAT", "THE  DH AH\r\nTHEATER  TH IY AH T ER\r\n"},
      {"tree/DICT/Z/O.DAT", "ZOO  Z UW\r\n"},
      {"tree/DICT/D/O.DAT", nullptr},  // DON'T has an apostrophe
      {"tree/DICT/B.DAT", nullptr},    // B.C. has full stops
  };
  for (const auto& c : cases) {
    if (c.content == nullptr) {
      EXPECT_FALSE(dir->exists(c.file)) << c.file;
    } else {
      EXPECT_EQ(dir->read(c.file), c.content) << c.file;
    }
  }
}

TEST_F(SpeechTreeTool, RecordsEveryCodeAndStressPrefixAsShortSilenceLedWaves) {
  for (const char* code : codes) {
    for (const std::string prefix : {"", "1", "2"}) {
      const std::string name = "tree/WAVE/" + prefix + code + ".WAV";
      const std::string wave = dir->read(name);
      ASSERT_GT(wave.size(), 44u) << name;
      EXPECT_EQ(wave.substr(0, 4), "RIFF") << name;
      EXPECT_EQ(le(wave, 40, 4), wave.size() - 44) << name;  // no pad byte after the data
      EXPECT_EQ(le(wave, 22, 2), 1u) << name;                // mono
      EXPECT_EQ(le(wave, 24, 4), 22050u) << name;
      EXPECT_EQ(le(wave, 34, 2), 8u) << name;
      // The third the player skips (N / 3 to the nearest) is silence; the rest is the
      // phoneme, ending in silence.
      const std::string samples = wave.substr(44);
      const std::size_t skipped = (samples.size() + 1) / 3;
      const std::size_t sound = samples.find_first_not_of('\x80');
      EXPECT_GE(sound, skipped) << name;
      EXPECT_NE(sound, std::string::npos) << name;
      EXPECT_EQ(samples.back(), '\x80') << name;
      EXPECT_LT(samples.size(), 22050u / 2) << name;  // a phoneme, not a word
    }
  }
}

TEST_F(SpeechTreeTool, ThePlayerSpeaksFromIt) {
  test::TestRun t;
  t.run().config.speechDataPath = (dir->path() / "tree").string();
  Speech spoken;
  spoken.pendingLyric = "Hello, the zoo!";
  assembleSpeech(spoken, {t.run().config, t.run().services, t.run().messages});
  std::size_t expected = 0;
  for (const char* code : {"HH", "AH", "L", "OW", "DH", "AH", "Z", "UW"}) {
    const std::size_t samples = dir->read(std::string("tree/WAVE/") + code + ".WAV").size() - 44;
    expected += samples - (samples + 1) / 3;
  }
  const std::string speech = t.dir.read(speechFileName);
  EXPECT_EQ(speech.size(), expected);
  EXPECT_NE(speech.find_first_not_of('\x80'), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
