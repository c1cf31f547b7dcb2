/*
 * Checks where the program finds its files: the configuration, the FM bank, a MIDI song and the
 * speech folder that a configuration names. Temporary folders stand for the places searched. The
 * tests put files in them, then either ask the lookup functions directly or run a whole command
 * and read the outcome from the run's state. The fixture ties the folders to the run through HOME
 * and the run's services before a test body starts, and tests that go on to another run with
 * fresh() set the installed folder again where they rely on it.
 */
#include "shell/data_files.h"

#include <gtest/gtest.h>

#include "midi/midi_file.h"
#include "shell/program.h"
#include "common/program_end.h"
#include "devices/fm_bank.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

struct DataFiles : ::testing::Test {
  test::TestRun t;
  test::TempDir home;
  test::TempDir xdg;
  test::TempDir installed;
  test::TempDir program;
  void SetUp() override {
    // HOME points at an empty temporary folder, so the configuration of whoever runs the tests
    // cannot be found.
    t.environment.variables["HOME"] = home.path().string();
    t.run().services.installedDataDir = installed.path();
    t.run().services.programDir = program.path();
  }
  std::filesystem::path found(const std::string& name) {
    return findDataFile(t.run().services, name).value_or("(none)");
  }
};

// The places are filled from the last one searched to the first, and the earlier files stay where
// they are, so each new file has to win over those already present.
TEST_F(DataFiles, WorkingDirectoryFirstThenUserConfigurationThenInstalledDataThenTheProgramsOwn) {
  program.write("KELVORAN.CFG", "beside the program");
  EXPECT_EQ(found("KELVORAN.CFG"), program.path() / "KELVORAN.CFG");
  installed.write("KELVORAN.CFG", "installed");
  EXPECT_EQ(found("KELVORAN.CFG"), installed.path() / "KELVORAN.CFG");
  home.write(".config/kelvoran/KELVORAN.CFG", "home");
  EXPECT_EQ(found("KELVORAN.CFG"), home.path() / ".config/kelvoran/KELVORAN.CFG");
  t.environment.variables["XDG_CONFIG_HOME"] = xdg.path().string();
  EXPECT_EQ(found("KELVORAN.CFG"), installed.path() / "KELVORAN.CFG");  // XDG replaces ~/.config
  xdg.write("kelvoran/KELVORAN.CFG", "xdg");
  EXPECT_EQ(found("KELVORAN.CFG"), xdg.path() / "kelvoran/KELVORAN.CFG");
  t.config("here");
  EXPECT_EQ(found("KELVORAN.CFG"), t.dir.path() / "KELVORAN.CFG");
  EXPECT_EQ(found("INSTDATA.FMI"), "(none)");
}

TEST_F(DataFiles, ARelativeSpeechPathBelongsToItsConfigurationFile) {
  installed.write("KELVORAN.CFG", "5,1,100\nspeech\n");
  t.runCommand("");
  EXPECT_EQ(t.run().config.speechDataPath, (installed.path() / "speech").string());
  t.fresh().services.installedDataDir = installed.path();
  // An absolute path is kept as written, while the relative "speech" above was joined to the
  // folder of the file that named it.
  installed.write("KELVORAN.CFG", "5,1,100\n/opt/speech\n");
  t.runCommand("");
  EXPECT_EQ(t.run().config.speechDataPath, "/opt/speech");
}

TEST_F(DataFiles, KelvoranBankNamesTheBankOfARunInPlaceOfTheSearch) {
  FmBank mine{};
  // The name is padded with blanks to eight characters, and eleven register bytes follow it.
  mine[1] = FmInstrument{{'M', 'I', 'N', 'E', ' ', ' ', ' ', ' '},
                         {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3}};
  const std::string bytes = fmBankFileBytes(mine, 1);
  t.dir.write("banks/mine.fmi", bytes);
  t.dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  const auto absolute = home.write("other.fmi", bytes);
  struct Case {
    std::optional<std::string> variable;
    bool loadsMine;
  };
  // Unset or empty: INSTDATA.FMI is searched for as always (run() puts one here).
  const Case cases[] = {
      {std::nullopt, false}, {"", false}, {"banks/mine.fmi", true}, {absolute.string(), true}};
  for (const Case& c : cases) {
    t.fresh().services.installedDataDir = installed.path();
    t.config("5,0,100\nspeech\n");
    if (c.variable) t.environment.variables["KELVORAN_BANK"] = *c.variable;
    EXPECT_EQ(t.runCommand("SONG.MID").status, 0);
    // Comparing the equality with loadsMine checks both directions: the named bank must be loaded
    // when the variable holds a path, and must not be when it is unset or empty.
    EXPECT_EQ(t.run().fmBank[1] == mine[1], c.loadsMine) << c.variable.value_or("(unset)");
    EXPECT_EQ(fmInstrumentName(t.run().fmBank, 49) == "Piano   ", !c.loadsMine);
    // The environment belongs to the fixture and outlives the case, so a value left here would
    // reach a later case that sets none.
    t.environment.variables.erase("KELVORAN_BANK");
  }
  t.fresh();
  t.environment.variables["KELVORAN_BANK"] = "nope.fmi";
  // A named bank that cannot be opened ends the run with an error instead of falling back to the
  // search. The relative name is reported joined to the working directory.
  const RunResult result = t.runCommand("SONG.MID");
  EXPECT_EQ(result.status, ExitStatus::Failed);
  EXPECT_EQ(result.diagnostic,
            "cannot open " + (t.dir.path() / "nope.fmi").string() + ": No such file or directory");
}

TEST_F(DataFiles, MidiFileNamesMatchRegardlessOfLetterCase) {
  t.config("5,0,100\nspeech\n");
  t.dir.write("songs/demo.mid", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  EXPECT_EQ(t.runCommand("songs/demo").status, 0);  // "demo" becomes "demo.MID", found as demo.mid
  EXPECT_EQ(t.run().channels.voiceCount(), 1);
  const auto dir = t.dir.path() / "songs";
  EXPECT_EQ(matchLetterCase(dir / "DEMO.MID"), dir / "demo.mid");
  EXPECT_EQ(matchLetterCase(dir / "demo.mid"), dir / "demo.mid");
  EXPECT_EQ(matchLetterCase(dir / "other.mid"), dir / "other.mid");
  // A folder that does not exist is no error; the path comes back unchanged.
  EXPECT_EQ(matchLetterCase(t.dir.path() / "nodir/x.mid"), t.dir.path() / "nodir/x.mid");
}

// After every other lookup, a bare song name is looked for among the installed demo songs; the
// working directory still wins, and a name with a folder is never sent there.
TEST_F(DataFiles, ABareSongNameMissingHereIsAnInstalledDemoSong) {
  const auto oneNote = test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file();
  const auto twoNotes =
      test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOn(0, 0, 64, 64).endOfTrack().file();
  // The installed song has two notes and the local one below has one, so the voice count tells
  // which file was played.
  installed.write("songs/TWINKLE.KAR", twoNotes);
  t.config("5,0,100\nspeech\n");
  struct Case {
    const char* song;
    int status;
    int notes;
  };
  for (const Case& c : {Case{"twinkle.kar", 0, 2}, Case{"TWINKLE.KAR", 0, 2},
                        Case{"songs/TWINKLE.KAR", 1, 0}, Case{"ROWBOAT.KAR", 1, 0}}) {
    t.fresh().services.installedDataDir = installed.path();
    EXPECT_EQ(t.runCommand(c.song).status, c.status) << c.song;
    EXPECT_EQ(t.run().channels.voiceCount(), c.notes) << c.song;
  }
  // The local name differs in case from the one asked for, while the installed file matches it
  // exactly; the working directory must win all the same.
  t.dir.write("Twinkle.kar", oneNote);
  t.fresh().services.installedDataDir = installed.path();
  EXPECT_EQ(t.runCommand("TWINKLE.KAR").status, 0);
  EXPECT_EQ(t.run().channels.voiceCount(), 1);  // the working directory's own file
}

}  // namespace
}  // namespace kelvoran
