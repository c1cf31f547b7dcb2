// The options before the file name, and the failures that say why on standard error.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <limits>

#include "midi/song_length.h"
#include "shell/mode_choice.h"
#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

TEST(ParseOptions, FormsOfTheOptionsAndWhereTheWordsBegin) {
  const Options all = parseOptions(
      {"-mlg", "-M", "wave", "--output=a.wav", "-bBANK.FMI", "--speech-channel", "4", "--", "-SONG.MID", "2"});
  EXPECT_TRUE(all.merge);
  EXPECT_TRUE(all.lyricEvents);
  EXPECT_TRUE(all.generalMidi);
  EXPECT_EQ(all.mode, "wave");
  EXPECT_EQ(all.output, "a.wav");
  EXPECT_EQ(all.bank, "BANK.FMI");
  EXPECT_EQ(all.speechChannel, "4");
  EXPECT_EQ(all.words, (Arguments{"-SONG.MID", "2"}));
  EXPECT_EQ(all.error, "");

  // Options end at the first word; every word and argument is kept whole, blanks and all.
  EXPECT_EQ(parseOptions({"my song.mid", " 4"}).words, (Arguments{"my song.mid", " 4"}));
  const Options late = parseOptions({"SONG", "-3"});
  EXPECT_EQ(late.words, (Arguments{"SONG", "-3"}));
  EXPECT_FALSE(late.merge);
  EXPECT_FALSE(late.generalMidi);
  EXPECT_TRUE(parseOptions({"--gm", "SONG.MID"}).generalMidi);
  EXPECT_FALSE(late.clearSpeech);
  EXPECT_TRUE(parseOptions({"--clear-speech", "SONG.MID"}).clearSpeech);
  EXPECT_EQ(parseOptions({"--merge", "SONG.MID", "-m"}).words, (Arguments{"SONG.MID", "-m"}));
  // --listen's SOURCE is optional: the next word unless it is an option, or after "=".
  struct Listen {
    Arguments words;
    std::optional<std::string> source;
    Arguments rest;
  };
  const Listen listens[] = {
      {{"--listen"}, std::nullopt, {}},
      {{"--listen", "20:0"}, "20:0", {}},
      {{"--listen", "-", "-M", "fm"}, "-", {}},
      {{"--listen", "-M", "fm"}, std::nullopt, {}},
      {{"--listen=USB Keystation", "song.mid"}, "USB Keystation", {"song.mid"}},
  };
  for (const Listen& l : listens) {
    const Options listening = parseOptions(l.words);
    EXPECT_TRUE(listening.listen);
    EXPECT_EQ(listening.listenSource, l.source) << l.words.size();
    EXPECT_EQ(listening.words, l.rest);
    EXPECT_EQ(listening.error, "");
  }
  // A lone "-" is the song on standard input: a word, after which nothing is an option.
  const Options piped = parseOptions({"-m", "-", "-l"});
  EXPECT_EQ(piped.words, (Arguments{"-", "-l"}));
  EXPECT_EQ(piped.error, "");
  EXPECT_FALSE(piped.lyricEvents);
  EXPECT_EQ(parseOptions({"-s", "3"}).words, Arguments{});
  const Options whole = parseOptions({"-o", "out put.wav", "-b", "my bank.fmi", "-s", " 3", "ünïcode.mid"});
  EXPECT_EQ(whole.output, "out put.wav");
  EXPECT_EQ(whole.bank, "my bank.fmi");
  EXPECT_EQ(whole.speechChannel, " 3");
  EXPECT_EQ(whole.words, Arguments{"ünïcode.mid"});
  EXPECT_EQ(parseOptions({"-o"}).error, "option -o needs an argument");
  EXPECT_EQ(parseOptions({"", "4"}).words, (Arguments{"", "4"}));
}

TEST(ParseOptions, ModeNames) {
  EXPECT_EQ(modeNumber("none"), 0);
  EXPECT_EQ(modeNumber("fm"), 1);
  EXPECT_EQ(modeNumber("mpu"), 2);
  EXPECT_EQ(modeNumber("speaker"), 3);
  EXPECT_EQ(modeNumber("wave"), 4);
  EXPECT_EQ(modeNumber("5"), 5);
  EXPECT_EQ(modeNumber("WAVE"), std::nullopt);
  EXPECT_EQ(modeNumber("-1"), std::nullopt);
  EXPECT_EQ(modeNumber(""), std::nullopt);
}

// 96 ticks a quarter note: a quarter at 120 bpm, a tempo change to 60 bpm, two quarters more.
TEST(SongLength, DeltaTimesAtTheTempoInForce) {
  const test::Bytes bytes = test::MidiBuilder{}
                                .noteOn(0, 0, 60, 64)
                                .noteOff(96, 0, 60)
                                .raw({0, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})
                                .noteOn(0, 0, 62, 64)
                                .noteOff(192, 0, 62)
                                .endOfTrack()
                                .file();
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_DOUBLE_EQ(songSummary(file).seconds, 0.5 + 2.0);
  EXPECT_DOUBLE_EQ(songSecondsBefore(file, 22 + 4), 0.0);  // before the first note-off's delta
  EXPECT_DOUBLE_EQ(songSecondsBefore(file, 22 + 8), 0.5);
  EXPECT_EQ(minutesAndSeconds(484.9), "8:04");
  EXPECT_EQ(minutesAndSeconds(1760), "29:20");
  EXPECT_EQ(minutesAndSeconds(0), "0:00");
  EXPECT_EQ(minutesAndSeconds(std::numeric_limits<double>::infinity()), "-:--");  // a rest past any clock
}

std::vector<std::string> noticesOf(test::TestRun& t, const std::string& config,
                                   const std::string& commandLine) {
  t.fresh();
  t.config(config);
  t.runCommand(commandLine);
  std::vector<std::string> lines = t.run().notices.lines();
  const std::vector<std::string>& once = t.run().notices.onceLines();
  lines.insert(lines.end(), once.begin(), once.end());
  return lines;
}

// Each failure is one line on standard error; the screen and the status stay as they were.
TEST(FailureNotices, WhatCouldNotBeOpenedOrHeard) {
  test::TestRun t;
  t.dir.write("SONG.MID", test::MidiBuilder{}.text(0, "la").noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  std::filesystem::create_directory(t.dir.path() / "speech");
  using Lines = std::vector<std::string>;

  EXPECT_EQ(noticesOf(t, "4,0,100\nspeech\n", "NOSUCH"),
            (Lines{"kelvoran: cannot open NOSUCH.MID: No such file or directory"}));
  EXPECT_EQ(t.screen(), "Not a valid MIDI file. (See documentation!)\n");

  EXPECT_EQ(noticesOf(t, "4,1,100\nspeech\n", "SONG.MID"),
            (Lines{"kelvoran: speech is on but no speech channel is given (the second word or -s); "
                   "the lyrics are not spoken"}));
  for (const char* word : {"17", "0", "abc", "-3"}) {
    EXPECT_EQ(noticesOf(t, "4,1,100\nspeech\n", std::string("SONG.MID ") + word),
              (Lines{"kelvoran: speech channel " + std::string(word) +
                     " is not a channel 1-16; the lyrics are not spoken"}));
  }
  // -s takes only a channel: anything else is a mistake on the command line.
  EXPECT_EQ(noticesOf(t, "4,1,100\nspeech\n", "-s abc SONG.MID").at(0),
            "kelvoran: -s takes a MIDI channel 1-16, not abc");
  EXPECT_EQ(noticesOf(t, "4,1,100\nnowhere\n", "-s 1 SONG.MID"),
            (Lines{"kelvoran: speech folder " + (t.dir.path() / "nowhere").string() +
                   " does not exist; the lyrics are not spoken"}));
  EXPECT_EQ(noticesOf(t, "4,1,100\nspeech\n", "SONG.MID 2"),
            (Lines{"kelvoran: speech channel 2 sounds no note; the lyrics are not spoken"}));
  EXPECT_EQ(t.screen(), "Done! OUT.WAV created.\n");
  // Speech that can be heard, or speech switched off, says nothing; nor does another mode.
  EXPECT_EQ(noticesOf(t, "4,1,100\nspeech\n", "SONG.MID 1"), Lines{});
  EXPECT_EQ(noticesOf(t, "4,0,100\nspeech\n", "SONG.MID"), Lines{});
  EXPECT_EQ(noticesOf(t, "5,1,100\nspeech\n", "SONG.MID"), Lines{});
  // A song without lyrics has nothing to speak, and so nothing to say about speech.
  t.dir.write("TUNE.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  for (const char* words : {"TUNE.MID", "TUNE.MID 17", "-s 3 TUNE.MID"}) {
    EXPECT_EQ(noticesOf(t, "4,1,100\nnowhere\n", words), Lines{}) << words;
  }
}

// In a list the same settings hold for every song: what they make impossible is said once.
TEST(FailureNotices, ImpossibleSpeechIsSaidOncePerList) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,1,100\nspeech\n");
  std::filesystem::create_directory(dir.path() / "speech");
  const auto song = test::MidiBuilder{}.text(0, "la").noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file();
  for (const char* name : {"a.mid", "b.mid", "c.mid"}) dir.write(std::string("songs/") + name, song);
  std::filesystem::create_directory(dir.path() / "out");
  const test::Outcome list = test::runKelvoran(dir, "-o out/ -j 1 songs/");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err,
            "kelvoran: speech is on but no speech channel is given (the second word or -s); the "
            "lyrics are not spoken\nkelvoran: 3 of 3 songs played\n");
}

// -M and -b are over the configuration and KELVORAN_BANK for one run; -s is the second word.
TEST(OptionOverrides, ModeBankAndSpeechChannel) {
  test::TestRun t;
  t.dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  t.environment.variables["KELVORAN_BANK"] = "OTHER.FMI";
  std::filesystem::copy_file(test::builtBankFile(), t.dir.path() / "MINE.FMI");
  t.config("0,0,100\nspeech\n");
  EXPECT_EQ(t.runCommand("-M 5 --bank MINE.FMI -s 7 SONG.MID").status, ExitStatus::Ok);
  EXPECT_EQ(t.run().config.outputMode, OutputMode::NoneUnpaced);
  EXPECT_EQ(t.run().config.bankFile, "MINE.FMI");
  EXPECT_EQ(t.run().config.speechChannel, 7);
  t.fresh();
  t.environment.variables.erase("KELVORAN_BANK");
  EXPECT_EQ(t.runCommand("--mode wave SONG.MID").status, ExitStatus::Ok);
  EXPECT_EQ(t.screen(), "Done! OUT.WAV created.\n");
}

// A mistake on the command line is one line before the usage text, with a hint where the word
// was rather a file; -s takes only a channel.
TEST(OptionMistakes, SayWhatIsWrongAndHowToNameADashFile) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "5,0,100\nspeech\n");
  dir.write("-relax_song.mid", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  dir.write("-x", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  struct Case {
    const char* words;
    int status;
    const char* firstLine;  // of standard error
  };
  const char* const hint = " (to play a file whose name begins with -, write: kelvoran -- ";
  const Case cases[] = {
      {"-relax_song.mid", 2, "kelvoran: unknown option -e"},  // the hint follows
      {"-zone.kar", 2, "kelvoran: unknown option -z"},
      {"--relax.midi", 2, "kelvoran: unknown option --relax.midi"},
      {"-x", 2, "kelvoran: unknown option -x"},
      {"-q song.mid", 2, "kelvoran: unknown option -q\n"},
      {"-s 99 -- -relax_song.mid", 2, "kelvoran: -s takes a MIDI channel 1-16, not 99\n"},
      {"-s 0 -- -relax_song.mid", 2, "kelvoran: -s takes a MIDI channel 1-16, not 0\n"},
      {"-s abc -- -relax_song.mid", 2, "kelvoran: -s takes a MIDI channel 1-16, not abc\n"},
      {"-s 16 -- -relax_song.mid", 0, ""},
      {"-- -relax_song.mid 99", 0, ""},  // the second word keeps its own handling
  };
  for (const Case& c : cases) {
    const test::Outcome o = test::runKelvoran(dir, c.words);
    EXPECT_EQ(o.status, c.status) << c.words;
    EXPECT_EQ(o.err.rfind(c.firstLine, 0), 0u) << c.words << "\n" << o.err;
    const std::string word = std::string(c.words).substr(0, std::string(c.words).find(' '));
    const bool hinted = c.status == 2 && std::string(c.words).find(' ') == std::string::npos;
    EXPECT_EQ(o.err.find(std::string(hint) + word + ")\n"), hinted ? std::string(c.firstLine).size() : std::string::npos)
        << c.words << "\n" << o.err;
  }
}

}  // namespace
}  // namespace kelvoran
