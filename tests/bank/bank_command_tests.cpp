// kelvoran-bank run as a user runs it: imports that refuse bad sources with one line, the
// shipped bank shown as its source writes it, and exports that compile to the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

#include "bank/bank_fixtures.h"
#include "bank/pitch_render.h"
#include "devices/fm_bank_layout.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::voiceFor;

// `kelvoran-bank compile SOURCE -o OUTPUT`: empty when it succeeded and said nothing, else its
// status and what it said.
std::string compileBank(const test::TempDir& dir, const std::string& source, const std::string& output) {
  const test::Outcome o = test::runBankTool(dir, "compile '" + source + "' -o '" + output + "'");
  // A warning printed by a compile that exits with 0 counts as a failure here. Callers compare the
  // result with "", so a mismatch prints the status and the tool's own words in the test log.
  if (o.status == 0 && o.err.empty() && o.out.empty()) return "";
  return "status " + std::to_string(o.status) + ": " + o.err + o.out;
}

// The files in the directory, so that a refused import is seen to leave nothing behind.
std::vector<std::string> filesIn(const test::TempDir& dir) {
  std::vector<std::string> names;
  // The recursive walk yields folders as well as files, so one file inside a subfolder adds two
  // names to the list.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  // Directory iteration has no specified order; sorting lets callers compare the whole list with a
  // literal one.
  std::sort(names.begin(), names.end());
  return names;
}

// Each case puts one bad source beside an existing OUT.FMI, runs the import and compares the
// complete error text. The old output must keep its contents, and the file count shows that no
// partial or temporary file stays behind.
TEST(BankCommand, RefusesABadSourceWithOneLineAndLeavesTheOutputAlone) {
  const std::string genmidi = test::op2Bank({{0, {voiceFor(1), 0, 0, 0, "Piano"}}});
  std::string lyingWad = test::wadFile({{"GENMIDI", genmidi}});
  // A WAD here is a 12-byte header, the lump's bytes, then the directory. A directory entry starts
  // with the 4-byte lump offset, so its size field lies 4 bytes past the end of the lump.
  test::putLe(lyingWad, 12 + genmidi.size() + 4, 99999, 4);  // the lump's size
  std::string longDirectory = test::wadFile({{"GENMIDI", genmidi}});
  // Offset 4 of the WAD header is the lump count: 1000 entries are claimed where the directory
  // holds one.
  test::putLe(longDirectory, 4, 1000, 4);
  std::string badVersion = test::woplBank(2, 1, 0, {});
  // The WOPL version is a 2-byte little-endian number straight after the 11-byte signature, whose
  // last byte is a zero.
  test::putLe(badVersion, 11, 4, 2);
  struct Case {
    std::string file;
    std::string bytes;
    std::string message;
  };
  // The bad-signature cases keep the full length, such as 4 + 3200 = 3204 bytes for the IBK file,
  // so that length cannot be the reason for refusal. The cut WOPL file keeps its 19-byte header,
  // two 34-byte bank entries and 128 instruments of 66 bytes, 8535 in all; the second 128
  // instruments would bring it to 16983. Strings holding 1Ah are built with an explicit length of
  // 4.
  const Case cases[] = {
      {"doom.wad", test::wadFile({{"PLAYPAL", "x"}}), "doom.wad: the WAD has no GENMIDI lump"},
      {"doom.wad", lyingWad, "doom.wad: truncated GENMIDI lump: it runs past the end of the WAD"},
      {"doom.wad", longDirectory,
       "doom.wad: the WAD's directory of 1000 lumps runs past the end of the file"},
      {"doom.wad", test::wadFile({{"GENMIDI", genmidi.substr(0, 3000)}}),
       "doom.wad: GENMIDI lump: truncated GENMIDI bank: 11908 bytes needed, 3000 found"},
      {"GENMIDI", "#OPL_II#" + std::string(100, '\0'),
       "GENMIDI: truncated GENMIDI bank: 11908 bytes needed, 108 found"},
      {"bank.op2", "#OPL_I!#" + genmidi.substr(8),
       "bank.op2: not a GENMIDI bank: the signature \"#OPL_II#\" is missing"},
      {"bank.ibk", std::string("IBK\x1A", 4) + std::string(2000, '\0'),
       "bank.ibk: truncated IBK bank: 3204 bytes needed, 2004 found"},
      {"bank.ibk", "IBK?" + std::string(3200, '\0'),
       "bank.ibk: not an IBK bank: the signature \"IBK\" 1Ah is missing"},
      {"one.sbi", "SBI?" + std::string(48, '\0'),
       "one.sbi: not an SBI instrument: the signature \"SBI\" 1Ah is missing"},
      {"one.sbi", std::string("SBI\x1A", 4) + "Short",
       "one.sbi: truncated SBI instrument: 52 bytes needed, 9 found"},
      {"bank.wopl", "WOPL2-BANK" + std::string(100, '\0'),
       "bank.wopl: not a WOPL bank: the signature \"WOPL3-BANK\" is missing"},
      {"bank.wopl", test::woplBank(3, 1, 1, {}).substr(0, 19 + 68 + 66 * 128),
       "bank.wopl: the WOPL header's 1 melodic and 1 percussion banks need 16983 bytes, the file "
       "has 8535"},
      {"bank.wopl", badVersion, "bank.wopl: WOPL version 4 is not one of 1-3"},
      {"bank.wopl", test::woplBank(2, 1, 1, {}), "bank.wopl: holds no instrument that sounds"},
      {"song.mid", "MThd",
       "song.mid: not a bank this command reads (a WAD, GENMIDI/.op2, .ibk, .sbi or .wopl file)"},
      {"empty/readme.txt", "no instruments here", "empty: the folder holds no .sbi files"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps earlier sources out of the file count below.
    test::TempDir dir;
    dir.write(c.file, c.bytes);
    dir.write("OUT.FMI", "the old bank");
    // The "empty/" prefix marks the case that imports a folder: the file is written inside it, but
    // the command names the folder itself.
    const std::string source = c.file.rfind("empty/", 0) == 0 ? "empty" : c.file;
    const test::Outcome o = test::runBankTool(dir, "import " + source + " -o OUT.FMI");
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(o.err, "kelvoran-bank: " + c.message + "\n");
    EXPECT_EQ(o.out, "") << c.message;
    EXPECT_EQ(dir.read("OUT.FMI"), "the old bank") << c.message;
    // Two entries are the source and OUT.FMI. The folder case has three, because filesIn lists the
    // folder as well as the file in it.
    EXPECT_EQ(filesIn(dir).size(), c.file.find('/') == std::string::npos ? 2u : 3u) << c.message;
  }
}

// Separates the two failure statuses: 1 for a file that cannot be read or written, with its exact
// message, and 2 for a malformed command line, answered with the usage text. All cases share one
// directory, whose final listing shows that none of them created a file.
TEST(BankCommand, RefusesBadCommandsBankFilesAndUnwritableOutputs) {
  test::TempDir dir;
  putBank(dir);
  // The last header byte holds the record count less one, so 4 means 5 records and 37 + 19 * 5 =
  // 132 bytes. The file has 16 + 20 + 1 + 4 = 41. The explicit length 16 keeps the zero byte that
  // ends the literal.
  dir.write("short.fmi",
            std::string("FMTInstruments\x01\x00", 16) + std::string(20, '\0') + "\x04" + "NAME");
  // Exactly the 37 header bytes, with one letter of the signature changed. One record would
  // already need 56 bytes, so the expected message also fixes that the signature is judged before
  // the length.
  dir.write("wrong.fmi", std::string("FMTInstrumentz\x01\x00", 16) + std::string(21, '\0'));
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"show short.fmi", 1,
       "kelvoran-bank: short.fmi: truncated bank: 132 bytes needed, 41 found\n"},
      {"show wrong.fmi", 1,
       "kelvoran-bank: wrong.fmi: not an FM bank: the signature \"FMTInstruments\" is missing\n"},
      {"export missing.fmi -o x.txt", 1, "kelvoran-bank: missing.fmi: cannot be opened\n"},
      {"export INSTDATA.FMI -o no/such/dir/x.txt", 1,
       "kelvoran-bank: cannot write no/such/dir/x.txt: No such file or directory\n"},
      {"import INSTDATA.FMI", 2, ""},
      {"show", 2, ""},
      {"frobnicate INSTDATA.FMI", 2, ""},
  };
  for (const Case& c : cases) {
    const test::Outcome o = test::runBankTool(dir, c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments;
    // Only the start of the usage text is compared, so its later lines can change without touching
    // this test; the err field stays empty for these cases.
    if (c.status == 2) {
      EXPECT_EQ(o.err.rfind("usage: kelvoran-bank import", 0), 0u) << o.err;
    } else {
      EXPECT_EQ(o.err, c.err);
    }
  }
  // Neither x.txt nor an output folder may appear. Capitals sort before small letters in the byte
  // order filesIn uses, hence INSTDATA.FMI first.
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"INSTDATA.FMI", "short.fmi", "wrong.fmi"}));
}

// Feeds the compiler one mistake at a time and checks the line number it blames, then compiles the
// unspoilt text, so that a refusal of a case built on it can be put down to the line added.
TEST(BankCommand, CompileRefusesAMistakeWithOneLineNamingItsLine) {
  // Starts with a blank and ends with a newline, so a keyword plus this string is exactly one
  // source line. The line numbers expected below depend on that.
  const std::string op =
      " tremolo=0 vibrato=0 sustaining=1 ksr=0 multiple=1 ksl=0 level=0 attack=15 decay=0"
      " sustain=0 release=5 wave=0\n";
  const std::string good = "record 4 \"Organ   \"\nmodulator" + op + "carrier" + op +
                           "voice feedback=0 connection=additive\n";
  struct Case {
    std::string source;
    const char* message;  // after "kelvoran-bank: bank.txt"
  };
  // Range cases go one past the limit: 129, -129, 128 and wave 8. Cutting the last two characters
  // of op removes "0" and the newline, so adding "8" and a newline turns wave=0 into wave=8. A
  // line with several faults gets one message: "modulator wave=8" is told of the missing tremolo,
  // not of the wave. A record lacking its voice line is blamed on its own record line, 1, not on
  // the end of the text.
  const Case cases[] = {
      {"# nothing\n", ": holds no record"},
      {"modulator" + op, ":1: \"modulator\" before the first record line"},
      {"record 4 \"Organ\"\n", ":1: the name \"Organ\" is not 8 characters long"},
      {"record 4 Organ\n", ":1: the name must be in double quotes"},
      {good + "record 4 \"Again   \"\n", ":5: record 4 given twice"},
      {"record 129 \"Organ   \"\n", ":1: the record number must be a number 0-128, not \"129\""},
      {"record 0 \"Organ   \"\n", ":1: record 0 is never loaded; records are numbered from 1"},
      {"record 4 \"Organ   \"\nmodulator wave=8\n", ":2: field tremolo is missing"},
      {"record 4 \"Organ   \"\nmodulator" + op.substr(0, op.size() - 2) + "8\n",
       ":2: wave must be a number 0-7, not \"8\""},
      {"record 4 \"Organ   \"\ncarrier" + op + "carrier" + op, ":3: carrier given twice for this record"},
      {"record 4 \"Organ   \"\nvoice feedback=1 connection=am\n",
       ":2: connection is fm or additive, not \"am\""},
      {good + "pitch transpose=-129 fixed=none\n", ":5: transpose must be a number -128-127, not \"-129\""},
      {good + "pitch transpose=0 fixed=128\n", ":5: fixed must be a number 0-127, not \"128\""},
      {good + "pitch transpose=0\n", ":5: a pitch line has exactly the fields transpose and fixed"},
      {good + "velocity x=1\n", ":5: unknown line \"velocity\""},
      {"record 4 \"Organ   \"\nmodulator" + op + "carrier" + op,
       ":1: record 4 needs a modulator, a carrier and a voice line"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    dir.write("bank.txt", c.source);
    // Written anew for each case, so a case that damaged the output cannot make the following ones
    // fail too.
    dir.write("OUT.FMI", "the old bank");
    const test::Outcome o = test::runBankTool(dir, "compile bank.txt -o OUT.FMI");
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(o.err, std::string("kelvoran-bank: bank.txt") + c.message + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir.read("OUT.FMI"), "the old bank") << c.message;
  }
  // A source that cannot be opened has no line to blame, so the message carries the file name
  // alone.
  const test::Outcome missing = test::runBankTool(dir, "compile none.txt -o OUT.FMI");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kelvoran-bank: none.txt: cannot be opened\n");
  EXPECT_EQ(test::runBankTool(dir, "compile bank.txt").status, 2);  // no -o: the usage

  dir.write("bank.txt", good);
  ASSERT_EQ(compileBank(dir, "bank.txt", "OUT.FMI"), "");
  const std::string out = dir.read("OUT.FMI");
  // 37 header bytes, then 8 name bytes and 11 register bytes per record, make 113. The exact size
  // also shows that no table follows the records when the text has no pitch line.
  ASSERT_EQ(out.size(), 37u + 19 * 4);  // records 1-3 written empty before record 4
  // The names of all records come first, so record 4's name starts after three names of 8 bytes.
  EXPECT_EQ(out.substr(37 + 24, 8), "Organ   ");
  // Record 4's register bytes: 20h values, 40h, 60h, 80h, E0h pairs, then C0h.
  EXPECT_EQ(out.substr(37 + 32 + 33), std::string("\x21\x21\x00\x00\xF0\xF0\x05\x05\x00\x00\x01", 11));
}

// Builds a bank with a control character in a name and stray register bits, exports it, and
// compiles the text again. The result must equal the bank with just the announced losses applied.
TEST(BankCommand, ExportSaysWhatTheTextFormCannotHold) {
  FmBank bank{};
  // The warnings count register bytes from 1, so byte 9 is registers[8], F9h, and byte 11 is
  // registers[10], 3Fh. The other nine bytes fit the text form and must pass without a warning.
  bank[2] = FmInstrument{{'O', 'r', 'g', '\x01', 'a', 'n', ' ', ' '},
                         {0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0xF9, 0x02, 0x3F}};
  test::TempDir dir;
  dir.write("ODD.FMI", fmBankFileBytes(bank, 2));
  const test::Outcome o = test::runBankTool(dir, "export ODD.FMI -o odd.txt");
  // Losing unnamed bits is a warning, not a failure: the export still writes its text and exits
  // with 0.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "kelvoran-bank: warning: record 2: name bytes outside printable ASCII are written as "
            "blanks\n"
            "kelvoran-bank: warning: record 2: register byte 9 has bits no field names; they are "
            "left out\n"
            "kelvoran-bank: warning: record 2: register byte 11 has bits no field names; they are "
            "left out\n");
  ASSERT_EQ(compileBank(dir, "odd.txt", "AGAIN.FMI"), "");
  // Applies the losses to the expected bank: the control character becomes a blank, F9h keeps its
  // three wave bits as 01h, and 3Fh keeps feedback and connection as 0Fh.
  bank[2].name[3] = ' ';
  bank[2].registers[8] = 0x01;
  bank[2].registers[10] = 0x0F;
  EXPECT_EQ(dir.read("AGAIN.FMI"), fmBankFileBytes(bank, 2));
}

// The entries of data/fm_bank.txt, or of an export: record number, its line and the three
// register lines, as written.
std::map<int, std::vector<std::string>> sourceEntries(const std::string& text) {
  std::map<int, std::vector<std::string>> entries;
  std::istringstream in(text);
  // Points into the map, whose elements stay in place when others are inserted. It is null until
  // the first record line, so indented text before that is dropped.
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("record ", 0) == 0) {
      // The number starts after the 7 characters of "record ", and stoi stops at the blank behind
      // it. A number met twice would add its lines to the same entry, which the size checks and
      // comparisons would then reveal.
      current = &entries[std::stoi(line.substr(7))];
      current->push_back(line);
    } else if (current != nullptr && line.rfind("  ", 0) == 0) {
      current->push_back(line);
    }
  }
  return entries;
}

// Ties three forms of one bank together: the text source in the data folder, the listing made by
// show, and the export. Compiling the export must give back the installed file byte for byte.
TEST(BankCommand, ShowOfTheShippedBankMatchesItsSourceAndExportCompilesToTheSameBytes) {
  test::TempDir dir;
  putBank(dir);
  std::ifstream in(std::string(KELVORAN_TEST_DATA) + "/../data/fm_bank.txt");
  std::stringstream source;
  source << in.rdbuf();
  const auto expected = sourceEntries(source.str());
  // Also stops the test when the source file could not be opened, since the parsed map is then
  // empty.
  ASSERT_EQ(expected.size(), 45u);

  const test::Outcome shown = test::runBankTool(dir, "show INSTDATA.FMI");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string heading = "INSTDATA.FMI: 77 records by the count field, 45 with a sound\n\n";
  EXPECT_EQ(shown.out.substr(0, heading.size()), heading);
  const auto listed = sourceEntries(shown.out);
  // The listing must name all 77 records in the count, including the 32 without a sound, which
  // carry the word "empty" in place of a quoted name.
  for (int record = 1; record <= 77; ++record) {
    ASSERT_TRUE(listed.count(record)) << record;
    const std::vector<std::string>& lines = listed.at(record);
    if (!expected.count(record)) {
      EXPECT_EQ(lines[0].rfind("record " + std::to_string(record) + " empty", 0), 0u) << lines[0];
      continue;
    }
    const std::vector<std::string>& want = expected.at(record);
    ASSERT_EQ(lines.size(), 5u) << record;  // the record line, three field lines, the bytes
    // Compared as a prefix, because show continues the line with the programs or drum notes that
    // use the record.
    EXPECT_EQ(lines[0].substr(0, want[0].size()), want[0]);  // number and quoted name
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              std::vector<std::string>(want.begin() + 1, want.end()))
        << record;
  }
  // The leading newline ties the match to the start of a line. Programs are numbered from 0,
  // records from 1.
  EXPECT_NE(shown.out.find("\nrecord 49 \"Piano   \", programs 0-2, 4, 5, 12, 80,"),
            std::string::npos);
  EXPECT_NE(shown.out.find("\nrecord 36 \"HiHat   \", drum notes 37, 42, 44,"), std::string::npos);

  const test::Outcome exported = test::runBankTool(dir, "export INSTDATA.FMI -o bank.txt");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  // Compares parsed entries rather than raw text, so comments and blank lines may differ between
  // the source and the export.
  EXPECT_EQ(sourceEntries(dir.read("bank.txt")), expected);
  ASSERT_EQ(compileBank(dir, "bank.txt", "AGAIN.FMI"), "");
  EXPECT_EQ(dir.read("AGAIN.FMI"), dir.read("INSTDATA.FMI"));
}

// Imports a folder of two instruments that land in the same record, checks the report and the
// bytes of the resulting bank, then sends the bank through export and compile.
TEST(BankCommand, ImportsSbiInstrumentsReportsWhatItLeftOutAndRoundTrips) {
  test::TempDir dir;
  dir.write("set/00-piano.sbi", test::sbiFile("Piano", test::sbiBlock(voiceFor(0x10), -12)));
  dir.write("set/01-bright.sbi", test::sbiFile("", test::sbiBlock(voiceFor(0x20))));
  const test::Outcome o = test::runBankTool(dir, "import set -o MINE.FMI");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::istringstream report(o.out);
  std::string first;
  std::getline(report, first);
  // Records are written up to the highest one in use, 49, and the two instruments share it, so
  // just one has a sound.
  EXPECT_EQ(first, "MINE.FMI: 49 records, 1 with a sound, from 2 SBI instruments");
  // The block's byte 12, where some editors keep a transposition, is not the format's.
  EXPECT_EQ(o.out.find("note offset"), std::string::npos) << o.out;
  // Seven programs, 0-2, 4, 5, 12 and 80, play record 49, so filling it gives them all a sound;
  // the list of silent programs therefore starts at 3 and skips those numbers.
  EXPECT_NE(
      o.out.find(
          "\nprograms without a sound (the source has none for their record): 3, 6-11, 13-79, 81,"),
      std::string::npos)
      << o.out;
  EXPECT_NE(
      o.out.find("\ndrum notes without a sound (the source has none for their record): 35-81\n"),
      std::string::npos)
      << o.out;
  // Programs 0 and 1 share record 49: the lowest program's instrument and name.
  const std::string bank = dir.read("MINE.FMI");
  ASSERT_EQ(bank.size(), 37u + 19 * 49);
  // Record 49 is the 49th name, so 48 names of 8 bytes precede it.
  EXPECT_EQ(bank.substr(37 + 8 * 48, 8), "Piano   ");
  const auto r = voiceFor(0x10);
  // Takes all bytes from offset 957 to the end, 11 of them, so it also shows that nothing follows
  // the last register set.
  EXPECT_EQ(bank.substr(37 + 8 * 49 + 11 * 48), std::string(r.begin(), r.end()));

  ASSERT_EQ(test::runBankTool(dir, "export MINE.FMI -o mine.txt").status, 0);
  ASSERT_EQ(compileBank(dir, "mine.txt", "AGAIN.FMI"), "");
  EXPECT_EQ(dir.read("AGAIN.FMI"), bank);
}

// The second voices of a WOPL bank (a four-operator instrument and a double voice) and of a
// GENMIDI lump (a detuned double voice) are kept, shown, and exported as text that compiles to
// the same bytes.
TEST(BankCommand, SecondVoicesAreKeptShownAndRoundTripThroughTheTextForm) {
  test::TempDir dir;
  test::WoplInstrument four{voiceFor(0x28), 0x01, 0, 0, "Four", voiceFor(0x2C)};
  four.second[10] = 0x01;  // the pair's second connection bit
  // The two note offsets are -7 and -5. The bank stores the second voice relative to the first, -5
  // - (-7) = 2, which is the transpose shown below; the detune of -6 passes unchanged.
  test::WoplInstrument pair{voiceFor(0x30), 0x02, -7, 0, "Pair", voiceFor(0x34), -5, -6};
  dir.write("two.wopl", test::woplBank(3, 1, 0, {{{0, 4}, four}, {{0, 16}, pair}}));
  // The fine-tune byte is centred on 80h, so 8Ah stands for a detune of 138 - 128 = 10.
  test::Op2Instrument piano{voiceFor(0x10), 0x04, 0, 0, "Honky", voiceFor(0x18), 0, 0x8A};
  dir.write("one.op2", test::op2Bank({{3, piano}}));
  struct Case {
    const char* source;
    const char* report;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"two.wopl", "\nfour-operator voice kept, played on a four-operator channel pair: record 49 ",
       {"\n  second    kind=4op transpose=0 detune=0\n",
        "\n  second    kind=double transpose=2 detune=-6\n"}},
      {"one.op2", "\nsecond voice kept, keyed with the first and detuned (double voice): record 35 ",
       {"\n  second    kind=double transpose=0 detune=10\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const test::Outcome o = test::runBankTool(dir, std::string("import ") + c.source + " -o TWO.FMI");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(c.report), std::string::npos) << o.out;
    const std::string bank = dir.read("TWO.FMI");
    // The byte holds the count less one. Without the cast, a value above 127 would turn negative
    // where char is signed.
    const int count = static_cast<unsigned char>(bank[36]) + 1;
    // The second voices follow the last record in a table of their own, which opens with this
    // 8-byte mark.
    EXPECT_EQ(bank.substr(37 + 19 * static_cast<std::size_t>(count), 8), "FMTVoice");
    const test::Outcome shown = test::runBankTool(dir, "show TWO.FMI");
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const std::string& line : c.shown) EXPECT_NE(shown.out.find(line), std::string::npos) << shown.out;
    ASSERT_EQ(test::runBankTool(dir, "export TWO.FMI -o two.txt").status, 0);
    ASSERT_EQ(compileBank(dir, "two.txt", "AGAIN.FMI"), "");
    EXPECT_EQ(dir.read("AGAIN.FMI"), bank);
  }
  // The player reads the second voices back as they were written.
  const FmBankContents read = readFmBankBytes(dir.read("AGAIN.FMI"));
  // AGAIN.FMI is what the last case, one.op2, left behind, so the order of the cases matters here.
  // Record 35 is the one program 3 plays.
  EXPECT_TRUE(read.pitchTable);
  EXPECT_EQ(read.bank[35].second.kind, FmVoiceKind::DoubleVoice);
  EXPECT_EQ(read.bank[35].second.detune, 10);
  EXPECT_EQ(read.bank[35].second.registers, voiceFor(0x18));
}

// Each probe played through the bank is heard, within 20 cents of the pitch expected.
void expectProbesHeard(const test::TempDir& dir, const std::string& bank,
                       const std::vector<test::PitchProbe>& probes) {
  const auto heard = test::playProbes(dir, bank, probes);
  // The loop indexes both lists by k, so their lengths must agree. A failed ASSERT returns from
  // this helper only; the calling test would go on.
  ASSERT_EQ(heard.size(), probes.size());
  for (std::size_t k = 0; k < probes.size(); ++k) {
    // The level is checked as well because a frequency measured on silence would mean nothing.
    EXPECT_GT(heard[k].level, 0.01) << probes[k].what;
    // A semitone is 100 cents, so a limit of 20 allows for measuring error and still rejects a
    // neighbouring note or a wrong octave.
    EXPECT_LT(std::abs(test::centsFrom(heard[k].hertz, probes[k].expectedHz)), 20.0)
        << probes[k].what << ": expected " << probes[k].expectedHz << " Hz, heard "
        << heard[k].hertz << " Hz";
  }
}

// A clean FM tone: the multiples given, the modulator 18 dB down, no feedback, held until
// its key-off.
test::Registers toneWithMultiples(int modulator, int carrier) {
  // The multiple fills the low four bits beside the sustaining bit 20h, so callers must pass 0-15.
  // The level 18h is 24 steps of 0.75 dB. Braces refuse to narrow a computed int to a byte, hence
  // the casts.
  return {static_cast<std::uint8_t>(0x20 | modulator),
          static_cast<std::uint8_t>(0x20 | carrier),
          0x18,
          0x00,
          0xF0,
          0xF0,
          0x05,
          0x05,
          0x00,
          0x00,
          0x00};
}

// A WOPL bank's note offsets and percussion key numbers: each note sounds at the note (or the
// key) plus the offset, the fundamental that frequency times the multiples' common divisor.
TEST(BankCommand, AWoplBanksOffsetsAndPercussionKeysGiveThePitchesItIntends) {
  struct Instrument {
    bool drum;
    int slot;  // the program, or the drum note
    int noteOffset;
    int key;  // the percussion key number, 0 for none
    int modulator, carrier;
  };
  // An offset of 12 doubles the frequency, which doubled multiples can do when both results exist:
  // 1 and 3 become 2 and 6, but 7 would need 14. A fifth is no whole-number ratio, so it cannot
  // come from the multiples at all.
  const Instrument instruments[] = {
      {false, 0, -12, 0, 2, 2},                           // scaled to 1, 1
      {false, 16, 0, 0, 1, 1},  {false, 24, 7, 0, 1, 2},  // a fifth: the pitch table
      {false, 40, 12, 0, 1, 7},                           // no multiple 14: the pitch table
      {false, 56, 12, 0, 1, 3},                           // scaled to 2, 6
      {true, 38, 0, 60, 1, 1},                            // the snare plays middle C
      {true, 47, -12, 0, 1, 1},                           // a tom an octave below its note
  };
  std::map<std::pair<int, int>, test::WoplInstrument> wopl;
  std::vector<test::PitchProbe> probes;
  for (const Instrument& in : instruments) {
    // The first key part picks the melodic (0) or percussion (1) bank; within the percussion bank
    // the slot is the drum note itself.
    wopl[{in.drum ? 1 : 0, in.slot}] = {toneWithMultiples(in.modulator, in.carrier), 0,
                                        in.noteOffset, in.key, "Tone"};
    const int note = in.drum ? in.slot : 69;
    // A percussion key replaces the note before the offset is added: the snare gives 60 + 0 = 60,
    // the tom 47 - 12 = 35, and program 0 gives 69 - 12 = 57.
    const int sounding = (in.key != 0 ? in.key : note) + in.noteOffset;
    // Counted in halves because multiple 0 means one half on the chip, which keeps the divisor a
    // whole number. Multiples 2 and 2 are 4 and 4 halves, divisor 4, so program 0 is expected at
    // 220 Hz * 4 / 2 = 440 Hz.
    const int halves =
        std::gcd(test::multipleHalves(in.modulator), test::multipleHalves(in.carrier));
    const std::string what = (in.drum ? "drum note " : "program ") + std::to_string(in.slot) +
                             " offset " + std::to_string(in.noteOffset);
    // Channel 9, counted from 0, is MIDI's percussion channel; a drum probe gives -1 in place of a
    // program.
    probes.push_back({in.drum ? 9 : 2, in.drum ? -1 : in.slot, note,
                      test::noteHertz(sounding) * halves / 2, what});
  }
  test::TempDir dir;
  dir.write("tones.wopl", test::woplBank(3, 1, 1, wopl));
  const test::Outcome o = test::runBankTool(dir, "import tones.wopl -o TONES.FMI");
  ASSERT_EQ(o.status, 0) << o.err;
  // One melodic and one percussion bank make 2 * 128 = 256 instruments. Five entries of the table
  // have an offset other than 0, and the snare alone has a key.
  EXPECT_NE(
      o.out.find("\nof the 256 WOPL instruments: 5 with a note offset, 1 with a fixed note\n"),
      std::string::npos)
      << o.out;
  expectProbesHeard(dir, "TONES.FMI", probes);
}

// A GENMIDI lump's notes sound an octave above MIDI's: each note sounds at the note plus the
// offset + 12, a fixed-note drum at its fixed note + 12 whatever its offset, the fundamental
// that frequency times the multiples' common divisor.
TEST(BankCommand, AGenmidiLumpsOffsetsAndFixedNotesSoundAnOctaveAboveMidisNotes) {
  struct Instrument {
    bool drum;
    int slot;  // the program, or the drum note
    int noteOffset;
    int fixedNote;  // -1 for none
    int modulator, carrier;
    int sounding;  // the MIDI note heard
  };
  // The last column is 69 + offset + 12 for programs, such as 69 - 24 + 12 = 57, and fixed note +
  // 12 for the drums, such as 45 + 12 = 57 for the tom despite its offset of -12.
  const Instrument instruments[] = {
      {false, 0, -12, -1, 1, 1, 69},  // Freedoom's usual offset: the note as it arrives
      {false, 16, 0, -1, 1, 1, 81},   // made by doubling the multiples
      {false, 24, 0, -1, 1, 7, 81},   // no multiple 14: the pitch table
      {false, 40, -24, -1, 2, 2, 57},
      {false, 56, -5, -1, 1, 2, 76},   // a fourth up from the octave below
      {true, 38, 0, 48, 1, 1, 60},     // the snare plays middle C
      {true, 47, -12, 45, 1, 1, 57},   // a fixed note takes no offset
  };
  std::map<int, test::Op2Instrument> lump;
  std::vector<test::PitchProbe> probes;
  for (const Instrument& in : instruments) {
    // The lump keeps its percussion after the 128 programs, starting at drum note 35, so note 38
    // is entry 131. The flag 01h marks a fixed note; without one, the -1 is stored as 0.
    lump[in.drum ? 128 + in.slot - 35 : in.slot] = {toneWithMultiples(in.modulator, in.carrier),
                                                    in.fixedNote >= 0 ? 0x01 : 0,
                                                    std::max(in.fixedNote, 0), in.noteOffset,
                                                    "Tone"};
    const int halves =
        std::gcd(test::multipleHalves(in.modulator), test::multipleHalves(in.carrier));
    const std::string what = (in.drum ? "drum note " : "program ") + std::to_string(in.slot) +
                             " offset " + std::to_string(in.noteOffset);
    // A drum probe still plays the drum's own note number, since that selects the instrument; the
    // expected pitch comes from the sounding column.
    probes.push_back({in.drum ? 9 : 2, in.drum ? -1 : in.slot, in.drum ? in.slot : 69,
                      test::noteHertz(in.sounding) * halves / 2, what});
  }
  test::TempDir dir;
  dir.write("GENMIDI.op2", test::op2Bank(lump));
  const test::Outcome o = test::runBankTool(dir, "import GENMIDI.op2 -o TONES.FMI");
  ASSERT_EQ(o.status, 0) << o.err;
  // Program 0 alone has the offset -12, which the octave cancels to 0, so the report counts a
  // single record here.
  EXPECT_NE(o.out.find("\nnotes played as they arrive, the offset + 12 being 0: 1 record: "
                       "record 49 (program 0 Acoustic Grand, 0 for GENMIDI's -12)\n"),
            std::string::npos)
      << o.out;
  // The report must give both numbers, the 45 found in the lump and the 57 played, so that a user
  // can match the line to the source.
  EXPECT_NE(o.out.find("(drum note 47 Low-Mid Tom, fixed note 57 for GENMIDI's fixed note 45)"),
            std::string::npos)
      << o.out;
  expectProbesHeard(dir, "TONES.FMI", probes);
}

}  // namespace
}  // namespace kelvoran
