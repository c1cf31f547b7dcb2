// The FM bank loader on hand-made bank files, the bank the build compiles from data/, and the
// compiler's refusal of a malformed source.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "devices/fm_bank.h"
#include "display/screen.h"
#include "platform/byte_file.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// "INST0042" for instrument 42.
std::string instrumentLabel(int n) {
  const std::string digits = std::to_string(n);
  return "INST" + std::string(4 - digits.size(), '0') + digits;
}

// A bank file; its instruments are recognisable by number: name "INST0042", register byte k
// of instrument n is n + 16k (low 8 bits).
struct BankFile {
  std::string signature = "FMTInstruments";
  char major = 1;
  char minor = 0;
  int countByte = 0;
  std::size_t length = std::string::npos;  // cut the file here

  std::string bytes() const {
    const int n = countByte + 1;
    std::string out = signature + major + minor + std::string(20, '\xFF') + static_cast<char>(countByte);
    for (int i = 1; i <= n; ++i) out += instrumentLabel(i);
    for (int i = 1; i <= n; ++i) {
      for (int k = 0; k < 11; ++k) out += static_cast<char>((i + 16 * k) & 0xFF);
    }
    return out.substr(0, length);
  }
};

bool holdsInstrument(const FmInstrument& record, int n) {
  if (std::string(record.name.begin(), record.name.end()) != instrumentLabel(n)) return false;
  for (int k = 0; k < 11; ++k) {
    if (record.registers[static_cast<std::size_t>(k)] != ((n + 16 * k) & 0xFF)) return false;
  }
  return true;
}

bool isEmpty(const FmInstrument& record) { return record == FmInstrument{}; }

struct Loader : ::testing::Test {
  test::TestRun t;

  // Loads the given file after the splash into a fresh player, as the loader does; the exit
  // status if it refused, -1 if it loaded.
  int load(const std::string& bytes) {
    kelvoran::Run& p = t.fresh();
    t.dir.write(fmBankFileName, bytes);
    drawSplash(p.console);
    try {
      p.fmBank = loadFmBank(p.messages, p.notices, t.dir.path() / fmBankFileName);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }
};

TEST_F(Loader, RefusesAWrongSignatureOrVersionBelowTheLoadingLines) {
  struct Case {
    BankFile file;
    const char* message;
  };
  BankFile lowerCase, shortName, version11, version01, empty;
  lowerCase.signature = "FMTinstruments";
  shortName.signature = "FMTInstrument!";
  version11.minor = 1;
  version01.major = 0;
  version01.minor = 1;
  empty.length = 0;
  const Case cases[] = {
      {lowerCase, "Invalid FMT instrument file!"},    {shortName, "Invalid FMT instrument file!"},
      {empty, "Invalid FMT instrument file!"},        {version11, "Not version 1.0 instrument file!"},
      {version01, "Not version 1.0 instrument file!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.file.bytes()), ExitStatus::Failed) << c.message;
    const kelvoran::Run& q = t.run();
    EXPECT_EQ(rowText(q.console, 16), c.message);
    EXPECT_EQ(cellAt(q.console, 16, 1).fg, 15);  // in the splash's white on black
    EXPECT_EQ(rowText(q.console, 14), "                            L O A D I N G   . . .");
    EXPECT_EQ((std::pair{q.console.fg, q.console.bg}), (std::pair<std::uint8_t, std::uint8_t>{7, 0}));
    EXPECT_TRUE(isEmpty(q.fmBank[1]));
    // Standard error names the file and why.
    const std::string why = c.message[0] == 'I' ? "not an FM bank (no FMT signature)"
                                                : "an FM bank of another version than 1.0";
    EXPECT_EQ(q.notices.lines(), std::vector<std::string>{"kelvoran: bank " +
                                                          (t.dir.path() / fmBankFileName).string() + ": " + why});
  }
}

// The real program, given a bank that is none: one line on standard error names it.
TEST(BankRefusal, NamesTheFileOnStandardError) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  dir.write("junk.fmi", "not a bank at all");
  struct Case {
    const char* option;
    const char* said;
  };
  const Case cases[] = {
      {"-b junk.fmi", "kelvoran: bank junk.fmi: not an FM bank (no FMT signature)\n"},
      {"-b /dev/zero", "kelvoran: bank /dev/zero: not an FM bank (no FMT signature)\n"},
  };
  for (const Case& c : cases) {
    const test::Outcome o = test::runKelvoran(dir, std::string(c.option) + " SONG.MID");
    EXPECT_EQ(o.status, 1) << c.option;
    EXPECT_EQ(o.err, c.said);
    EXPECT_NE(o.out.find("Invalid FMT instrument file!"), std::string::npos) << o.out;
  }
}

TEST_F(Loader, FillsRecordsOneToNAndLeavesTheRestZero) {
  struct Case {
    int countByte;
    int lastLoaded;
  };
  // 127 fills the whole bank; above it the first 128 are read and the rest passed over.
  const Case cases[] = {{0, 1}, {5, 6}, {127, 128}, {200, 128}, {255, 128}};
  for (const auto& c : cases) {
    BankFile file;
    file.countByte = c.countByte;
    EXPECT_EQ(load(file.bytes()), -1);
    const FmBank& bank = t.run().fmBank;
    EXPECT_TRUE(isEmpty(bank[0])) << c.countByte;
    for (int r = 1; r <= 128; ++r) {
      if (r <= c.lastLoaded) {
        EXPECT_TRUE(holdsInstrument(bank[static_cast<std::size_t>(r)], r)) << c.countByte << " " << r;
      } else {
        EXPECT_TRUE(isEmpty(bank[static_cast<std::size_t>(r)])) << c.countByte << " " << r;
      }
    }
    EXPECT_EQ(t.screen(), "");  // the splash is gone
  }
}

TEST_F(Loader, AShortFileReadsItsMissingBytesAsZeros) {
  BankFile file;
  file.countByte = 2;  // three instruments: 37 + 24 names + 33 register bytes
  file.length = 37 + 24 + 11 + 5;
  EXPECT_EQ(load(file.bytes()), -1);
  const kelvoran::Run& p = t.run();
  EXPECT_TRUE(holdsInstrument(p.fmBank[1], 1));
  EXPECT_EQ(fmInstrumentName(p.fmBank, 3), "INST0003");
  EXPECT_EQ(p.fmBank[2].registers[4], 2 + 64);
  EXPECT_EQ(p.fmBank[2].registers[5], 0);
  EXPECT_TRUE(p.fmBank[3].registers == decltype(p.fmBank[3].registers){});
}

// The pitch table after the records: "FMTPitch", then a transpose and a fixed note (80h + the
// note) per record. The records read the same with it or without it.
TEST_F(Loader, APitchTableAfterTheRecordsPitchesThemAndAnythingElseThereIsIgnored) {
  struct Case {
    const char* what;
    int countByte;
    std::string after;                 // what follows the records
    std::vector<FmNotePitch> pitches;  // of records 1, 2, ...; the rest play notes as they come
  };
  const std::string entries("\xF4\x00\x00\xA3\x07\x80", 6);  // -12; fixed 35; +7 fixed 0
  const Case cases[] = {
      {"a table", 2, "FMTPitch" + entries, {{-12, -1}, {0, 35}, {7, 0}}},
      {"a table cut short", 2, "FMTPitch" + entries.substr(0, 3), {{-12, -1}, {0, -1}}},
      {"other bytes", 2, "FMTPitcH" + entries, {}},
      {"a table past 128 declared records",
       200,
       "FMTPitch" + entries + std::string(2 * 198, '\0'),
       {{-12, -1}, {0, 35}, {7, 0}}},
      {"a fixed-note byte without its bit", 0, std::string("FMTPitch\x00\x23", 10), {}},
  };
  for (const Case& c : cases) {
    BankFile file;
    file.countByte = c.countByte;
    EXPECT_EQ(load(file.bytes() + c.after), -1) << c.what;
    const FmBank& bank = t.run().fmBank;
    for (int r = 1; r <= std::min(c.countByte + 1, 128); ++r) {
      const auto& record = bank[static_cast<std::size_t>(r)];
      EXPECT_TRUE(std::string(record.name.begin(), record.name.end()) == instrumentLabel(r) &&
                  record.registers[3] == ((r + 48) & 0xFF))
          << c.what << " " << r;
      const auto k = static_cast<std::size_t>(r - 1);
      EXPECT_EQ(record.pitch, k < c.pitches.size() ? c.pitches[k] : FmNotePitch{})
          << c.what << " " << r;
    }
  }
}

TEST_F(Loader, AMissingBankIsAFatalErrorOfTheRun) {
  t.withBank = false;
  t.config("5,0,100\nspeech\n");
  const RunResult result = t.runCommand("SONG.MID");
  EXPECT_EQ(result.status, ExitStatus::Failed);
  EXPECT_NE(result.diagnostic.find("cannot find INSTDATA.FMI"), std::string::npos) << result.diagnostic;
  EXPECT_EQ(t.screen(), "FILE NOT FOUND or FATAL ERROR\n");
}

// The records the instrument tables select (FM number + 3 for programs, drum entry + 3 for
// drum notes, 36 for drum notes outside the map) and what each must do to fit its role: held
// while the key is down (organs, strings, winds), or fading by itself (struck and plucked
// sounds, and every record a drum note uses, because drum voices are never keyed off).
enum class Role { Held, Fading };
struct Use {
  int record;
  Role role;
};
constexpr Use bankUses[] = {
    {4, Role::Held},    {7, Role::Held},    {8, Role::Fading},  {10, Role::Held},
    {11, Role::Fading},   {12, Role::Fading},   {13, Role::Fading},   {14, Role::Fading},
    {16, Role::Held},   {18, Role::Fading}, {19, Role::Held},   {20, Role::Held},
    {21, Role::Held},   {22, Role::Fading}, {24, Role::Held},   {29, Role::Held},
    {30, Role::Held},   {31, Role::Held},   {32, Role::Fading}, {34, Role::Fading},
    {35, Role::Fading},   {36, Role::Fading},   {42, Role::Fading},   {47, Role::Held},
    {48, Role::Held},   {49, Role::Fading}, {52, Role::Fading}, {55, Role::Held},
    {56, Role::Fading}, {58, Role::Fading},   {59, Role::Fading},   {60, Role::Fading},
    {61, Role::Held},   {66, Role::Fading}, {67, Role::Fading},   {68, Role::Fading},
    {69, Role::Held},   {70, Role::Held},   {71, Role::Held},   {72, Role::Fading},
    {73, Role::Held},   {74, Role::Fading}, {75, Role::Fading}, {76, Role::Held},
    {77, Role::Held},
};

// Register bytes (0-based) and fields the roles are judged by.
int carrierAttack(const FmInstrument& r) { return r.registers[5] >> 4; }
bool carrierSustains(const FmInstrument& r) { return (r.registers[1] & 0x20) != 0; }
int carrierRelease(const FmInstrument& r) { return r.registers[7] & 15; }
int carrierDecay(const FmInstrument& r) { return r.registers[5] & 15; }

TEST_F(Loader, TheCompiledBankGivesEveryUsedRecordANameAndAFittingEnvelope) {
  EXPECT_EQ(load(*readWholeFile(test::builtBankFile(), bankFileLimit)), -1);
  const kelvoran::Run& p = t.run();
  bool used[129] = {};
  for (const Use& u : bankUses) {
    const FmInstrument& r = p.fmBank[static_cast<std::size_t>(u.record)];
    used[u.record] = true;
    const std::string name = fmInstrumentName(p.fmBank, u.record);
    EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << u.record;
    EXPECT_GT(carrierAttack(r), 0) << name;
    EXPECT_GT(carrierRelease(r), 0) << name;
    if (u.role == Role::Held) {
      EXPECT_TRUE(carrierSustains(r)) << name;
    } else {
      EXPECT_FALSE(carrierSustains(r)) << name;
      EXPECT_GT(carrierDecay(r), 0) << name;
    }
  }
  for (int record = 0; record <= 128; ++record) {
    if (!used[record]) {
      EXPECT_TRUE(isEmpty(p.fmBank[static_cast<std::size_t>(record)])) << record;
    }
  }
}

}  // namespace
}  // namespace kelvoran
