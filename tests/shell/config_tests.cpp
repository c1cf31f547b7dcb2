#include "shell/config_reading.h"

#include <gtest/gtest.h>

#include "common/program_end.h"
#include "shell/mode_choice.h"

namespace kelvoran {
namespace {

TEST(ParseBlaster, PortsAndDefaults) {
  struct Case {
    std::optional<std::string> value;
    int card;
    int mpu;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", 0x220, 0x330},
      {"A240 P300", 0x240, 0x300},   // 240h itself stays
      {"A250", 0x380, 0x330},        // above 240h
      {std::nullopt, 0x380, 0x330},  // no variable at all
      {"", 0x380, 0x330},
      {"a220", 0x380, 0x330},        // lower case is not recognised
      {"A220 XA260", 0x380, 0x330},  // the later A wins: 260h, above 240h
      {"A220 XA230", 0x230, 0x330},
      {"T6 A", 0x380, 0x330},        // no digits give 0, which takes the default
      {"A2", 0x002, 0x330},          // fewer than three digits at the end
      {"A22Z P3", 0x022, 0x003},     // reading stops at a non-digit
      {"A2201", 0x220, 0x330},       // at most three digits
      {"P", 0x380, 0x330},
  };
  for (const auto& c : cases) {
    Config config;
    parseBlaster(config, c.value);
    EXPECT_EQ(config.cardBasePort, c.card) << c.value.value_or("(unset)");
    EXPECT_EQ(config.mpuPort, c.mpu) << c.value.value_or("(unset)");
    EXPECT_EQ(config.drumChannel, 10);
  }
}

TEST(ParseConfigText, EveryModeNumberActsAsOneOfTheSixModes) {
  struct Case {
    std::int16_t number;
    OutputMode mode;
  };
  const Case cases[] = {
      {-32768, OutputMode::None},     {-1, OutputMode::None},        {0, OutputMode::None},
      {1, OutputMode::Fm},            {2, OutputMode::Mpu401},       {3, OutputMode::PcSpeaker},
      {4, OutputMode::WaveFile},      {5, OutputMode::NoneUnpaced},  {32767, OutputMode::NoneUnpaced},
  };
  for (const auto& c : cases) EXPECT_EQ(outputModeFromNumber(c.number), c.mode) << c.number;
}

TEST(ParseConfigText, AcceptedForms) {
  struct Case {
    const char* text;
    int mode, speech, level;
    const char* path;
  };
  const Case cases[] = {
      {"1,0,100\nC:\\SPEECH\n", 1, 0, 100, "C:\\SPEECH"},
      {"4\n1\n90\n/usr/share/speech\n", 4, 1, 90, "/usr/share/speech"},
      {"4\r\n1\r\n90\r\n/data/speech dir\r\n", 4, 1, 90, "/data/speech dir"},
      {"2, 0 ,110\n  spaced path  ", 2, 0, 110, "  spaced path  "},  // the line is taken whole
      {"4,1,100,extra\nspeech\n", 4, 1, 100, "speech"},  // the rest of line 3's line is passed
      {"\n\n 3 \n0\n0\n\n", 3, 0, 0, ""},                 // an empty fourth line is a text
      {"2.5,1.5,-0.5\nx", 2, 2, 0, "x"},                  // halves to even
      {"0,0,32767\nx", 0, 0, 32767, "x"},
  };
  for (const auto& c : cases) {
    Config config;
    parseConfigText(config, c.text);
    EXPECT_EQ(config.outputMode, outputModeFromNumber(static_cast<std::int16_t>(c.mode))) << c.text;
    EXPECT_EQ(config.speechEnabled, c.speech) << c.text;
    EXPECT_EQ(config.pcmLevelBase, c.level) << c.text;
    EXPECT_EQ(config.speechDataPath, c.path) << c.text;
  }
}

TEST(ParseConfigText, RefusedForms) {
  const char* cases[] = {
      "",                      // empty file
      "1\n0\n100\n",           // only three lines: no text line
      "1,0,100",               // no line after the numbers
      "1,0\n",                 // two numbers
      "one,0,100\nx\n",        // not a number
      "1,,100\nx\n",           // an empty field
      "1,0,32768\nx\n",        // does not fit 16 bits
      "1,0,-32769\nx\n",
  };
  for (const char* text : cases) {
    Config config;
    EXPECT_THROW(parseConfigText(config, text), FatalError) << text;
  }
}

TEST(ParseCommandWords, FileNameAndSpeechChannel) {
  struct Case {
    std::vector<std::string> words;
    const char* name;
    int channel;
  };
  const Case cases[] = {
      {{"DEMO", "4"}, "DEMO", 4},           {{"DEMO.MID", "4.5"}, "DEMO.MID", 4},
      {{"DEMO.MID", "5.5"}, "DEMO.MID", 6}, {{"DEMO.MID", "X"}, "DEMO.MID", 0},
      {{"DEMO.MID", ""}, "DEMO.MID", 0},    {{"DEMO.MID"}, "DEMO.MID", 0},
      {{"DEMO.MID", "  12"}, "DEMO.MID", 12}, {{"song.kar", "3abc"}, "song.kar", 3},
      {{"my song.mid", "4 "}, "my song.mid", 4}, {{"-dash.mid"}, "-dash.mid", 0},
  };
  for (const auto& c : cases) {
    Config config;
    EXPECT_EQ(parseCommandWords(config, c.words), CommandWords::Read) << c.name;
    EXPECT_EQ(config.midiFileName, c.name) << c.name;
    EXPECT_EQ(config.speechChannel, c.channel) << c.name;
  }
  Config config;
  EXPECT_EQ(parseCommandWords(config, {}), CommandWords::Empty);
  // More than the file and the speech channel is a mistake, not something to pass over.
  EXPECT_EQ(parseCommandWords(config, {"a", "b", "c"}), CommandWords::TooMany);
  EXPECT_THROW(parseCommandWords(config, {"DEMO", "40000"}), FatalError);
}

}  // namespace
}  // namespace kelvoran
