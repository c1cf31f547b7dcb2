// Lyric texts spoken from the tiny speech tree in tests/speech_data/tree, whose recordings are
// readable tags: the speech file shows which recordings were joined ("<HH><AH>...").
#include "speech/speech_assembly.h"

#include <gtest/gtest.h>

#include "shell/run.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

struct SpeechAssembly : ::testing::Test {
  test::TestRun t;
  kelvoran::Run& run = t.run();
  Speech speech;
  SpeechSource source{run.config, run.services, run.messages};
  std::int16_t speechPitch = 0;

  SpeechAssembly() { run.config.speechDataPath = KELVORAN_TEST_DATA "/speech_data/tree"; }

  std::string speak(const std::string& text) {
    speech.pendingLyric = text;
    assembleSpeech(speech, source);
    return t.dir.read(speechFileName);
  }
};

TEST_F(SpeechAssembly, TextsBecomeJoinedRecordings) {
  struct Case {
    const char* text;
    std::string speech;
  };
  const Case cases[] = {
      {"Hello, World!", "<HH><AH><L><1OW><W><1ER><L><D>"},  // marks end words and are dropped
      {"...", ""},                                         // words of one mark are dropped
      {"zoo", "<Z><1UW>"},                                 // lower case; a match on the last line
      {"4ever", "<1EH><V><ER>"},                           // a digit ends a word
      {"hel_l[o", "<HH><AH><L><1OW>"},                     // codes 91-96 are passed over
      {"hello~world", "<HH><AH><L><1OW><W><1ER><L><D>"},   // other characters end a word
      {"A", "<AH>"},                                       // the one-letter file
      {"the", "<TH><1IY><AH>"},  // three codes of THEATER, the first longer word
      {"don't", "<D><1AA><N><T>"},
      {"it's", "<1IH><T><1S>"},  // forced to S, keeping the stress of EH1
      {"don'xyzzy it", "<D><1AA><N><1IH>"},  // a missing word leaves the contraction pending
      {"xyzzy hello", "<HH><AH><L><1OW>"},   // no file X/Y.DAT: skipped
      {"nospace a", "<AH>"},                 // a line without a space: skipped
      {"path", "<HH>"},                      // only plain letter codes name a recording
      {"big", std::string(200, 'B')},        // 300 samples: the first 100 skipped
      {"two one nil", "21"},                 // 2 samples give 1, 1 gives 1, none give none
      {"big big big big big big", std::string(1200, 'B')},  // buffered past 1000 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(speak(c.text), c.speech) << c.text;
    EXPECT_EQ(t.dir.read(speechTextFileName), std::string(c.text) + "\r\n") << c.text;
    EXPECT_EQ(speech.speechReady, 1) << c.text;
    EXPECT_EQ(speech.pendingLyric, "") << c.text;
  }
}

TEST_F(SpeechAssembly, NothingPendingDoesNothing) {
  assembleSpeech(speech, source);
  EXPECT_EQ(speech.speechReady, 0);
  EXPECT_FALSE(t.dir.exists(speechFileName));
  EXPECT_FALSE(t.dir.exists(speechTextFileName));
}

TEST_F(SpeechAssembly, ShowsThePhonemesOfEachSpokenWordOnRowOne) {
  speak("the xyzzy");
  EXPECT_EQ(rowText(run.console, 1), " TTS: TH IY1 AH0");
  const Cell& cell = cellAt(run.console, 1, 2);
  EXPECT_EQ((std::pair{cell.fg, cell.bg}), (std::pair<std::uint8_t, std::uint8_t>{15, 0}));
  // "TTS: " from column 2, the 11 characters of the list, 19 spaces, then a line end.
  EXPECT_EQ(cellAt(run.console, 1, 36).fg, 15);
  EXPECT_EQ(cellAt(run.console, 1, 37).fg, 7);
  EXPECT_EQ((std::pair{run.console.row, run.console.column}), (std::pair{2, 1}));

  speak("Hello, World!");
  EXPECT_EQ(rowText(run.console, 1), " TTS: W ER1 L D");
}

TEST_F(SpeechAssembly, EachTextReplacesTheSpeechAndRestartsPlayback) {
  speechPitch = 350;
  speak("hello");
  EXPECT_EQ(nextSpeechByte(speech, speechPitch), '<');
  EXPECT_EQ(nextSpeechByte(speech, speechPitch), 'H');

  EXPECT_EQ(speak("xyzzy"), "");  // all words missing: an empty speech file, silence
  EXPECT_EQ(speech.speechReadPos, 0);
  EXPECT_EQ(speech.speechTargetPos, 0);
  EXPECT_EQ(speech.speechReady, 1);
  EXPECT_EQ(nextSpeechByte(speech, speechPitch), -1);

  speak("two");
  EXPECT_EQ(nextSpeechByte(speech, speechPitch), '2');
  EXPECT_EQ(nextSpeechByte(speech, speechPitch), -1);
}

TEST_F(SpeechAssembly, ARelativeDataPathIsInTheWorkingDirectory) {
  t.dir.write("speech/DICT/A.DAT", "A  AH0\r\n");
  t.dir.write("speech/WAVE/AH.WAV", std::string(44, 'h') + "-ah");
  run.config.speechDataPath = "speech";
  EXPECT_EQ(speak("a"), "ah");
}

// A tree that cannot be read is a dictionary without the word or a phoneme without its
// recording: the words are skipped and the render goes on.
TEST_F(SpeechAssembly, WhatCannotBeReadIsSkipped) {
  struct Case {
    const char* what;
    void (*prepare)(const test::TempDir& dir);
    std::string speech;
  };
  const Case cases[] = {
      {"the data path is a file", [](const test::TempDir& dir) { dir.write("speech", "not a tree"); }, ""},
      {"a dictionary file is a directory",
       [](const test::TempDir& dir) {
         std::filesystem::create_directories(dir.path() / "speech/DICT/A/H.DAT");
         dir.write("speech/DICT/A.DAT", "A  AH0\r\n");
         dir.write("speech/WAVE/AH.WAV", std::string(44, 'h') + "-ah");
       },
       "ah"},
      {"a dictionary file is endless",
       [](const test::TempDir& dir) {
         std::filesystem::create_directories(dir.path() / "speech/DICT/A");
         std::filesystem::create_symlink("/dev/zero", dir.path() / "speech/DICT/A/H.DAT");
         dir.write("speech/DICT/A.DAT", "A  AH0\r\n");
         dir.write("speech/WAVE/AH.WAV", std::string(44, 'h') + "-ah");
       },
       "ah"},
      {"a recording is a directory",
       [](const test::TempDir& dir) {
         dir.write("speech/DICT/A.DAT", "A  AH0 B\r\n");
         std::filesystem::create_directories(dir.path() / "speech/WAVE/AH.WAV");
         dir.write("speech/WAVE/B.WAV", std::string(44, 'h') + "-bb");
       },
       "bb"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(t.dir.path() / "speech");
    c.prepare(t.dir);
    run.config.speechDataPath = "speech";
    EXPECT_NO_THROW(EXPECT_EQ(speak("aha a"), c.speech) << c.what) << c.what;
  }
}

}  // namespace
}  // namespace kelvoran
