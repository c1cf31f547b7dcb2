// Which record of an imported bank gets which sound, checked against the player's own tables:
// a record sounds like the lowest program that selects it, or, where drum notes 35-59 share
// it, like its lowest drum note.
#include <gtest/gtest.h>

#include <set>

#include "bank/bank_fixtures.h"
#include "bank/bank_mapping.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::voiceFor;

// Every program p and drum note n with an instrument of its own: program p's register bytes
// start at p + 1, drum note n's at n + 1 with bit 7 set in byte 2, so that a record's bytes
// say where they came from.
SourceBank fullSource() {
  SourceBank source;
  for (int p = 0; p < 128; ++p) source.programs[p] = SourceInstrument{"", voiceFor(p + 1)};
  for (int n = 0; n < 128; ++n) {
    SourceInstrument drum{"", voiceFor(n + 1)};
    drum.registers[2] |= 0x80;
    source.drums[n] = drum;
  }
  return source;
}

// What a record holds of drum note n: its bytes, the held envelope made to fade.
test::Registers drumBytes(const SourceBank& source, int n) {
  test::Registers r = source.drums[static_cast<std::size_t>(n)]->registers;
  r[0] &= 0xDF;
  r[1] &= 0xDF;
  return r;
}

struct Mapping : ::testing::Test {
  test::TestRun t;
  Instruments& tables = t.run().instruments;
  Mapping() { loadInstrumentTables(t.run().instruments, t.run().config.pcmLevelBase); }
  int programRecord(int p) const {
    return tables.gmInstruments[static_cast<std::size_t>(p)].fmNumber + 3;
  }
  int drumRecord(int n) const { return tables.drumMap[static_cast<std::size_t>(n)] + 3; }
};

TEST_F(Mapping, EveryNoteFindsTheLowestUserOfItsRecordAndDrumsWinTheSharedOnes) {
  const SourceBank source = fullSource();
  const ImportedBank imported = importBank(source);
  const auto& bank = imported.bank;
  std::set<int> drumPrograms;
  for (int p = 127; p >= 0; --p) {
    const int r = programRecord(p);
    int lowest = 0;
    while (programRecord(lowest) != r) ++lowest;
    const bool coreDrum = [&] {
      for (int n = 35; n <= 59; ++n) {
        if (drumRecord(n) == r) return true;
      }
      return false;
    }();
    if (coreDrum) {
      drumPrograms.insert(p);
    } else {
      EXPECT_EQ(bank[r].registers, voiceFor(lowest + 1)) << "program " << p;
    }
  }
  for (int n = 81; n >= 35; --n) {
    const int r = drumRecord(n);
    int lowest = 35;
    while (drumRecord(lowest) != r) ++lowest;
    if (r == 35) continue;  // drum note 81 alone: its record is program 3's
    EXPECT_EQ(bank[r].registers, drumBytes(source, lowest)) << "drum note " << n;
  }
  // By number: the six records programs and drum notes share, the fallback, record 35.
  EXPECT_EQ(bank[13].registers, drumBytes(source, 35));
  EXPECT_EQ(bank[58].registers, drumBytes(source, 40));
  EXPECT_EQ(bank[59].registers, drumBytes(source, 38));
  EXPECT_EQ(bank[60].registers, drumBytes(source, 46));
  EXPECT_EQ(bank[67].registers, drumBytes(source, 47));
  EXPECT_EQ(bank[35].registers, source.programs[3]->registers);
  EXPECT_EQ(bank[36].registers, drumBytes(source, 37));
  EXPECT_EQ(std::vector<int>(drumPrograms.begin(), drumPrograms.end()),
            imported.programsWithDrumSound);
  EXPECT_EQ(imported.programsWithDrumSound,
            (std::vector<int>{47, 84, 96, 102, 114, 117, 121, 122, 125, 126}));
  EXPECT_EQ(imported.drumNotesWithProgramSound, std::vector<int>{81});
  // Records no table selects stay empty; the highest used is program 81's, 74 + 3.
  EXPECT_EQ(imported.count, 77);
  for (int r : {0, 1, 2, 3, 5, 6, 9, 15, 17, 23, 78, 128}) EXPECT_EQ(bank[r], FmInstrument{}) << r;
}

TEST_F(Mapping, AMissingInstrumentLeavesItsRecordToTheNextUserOrEmpty) {
  SourceBank source;  // program 1 and two drum notes only
  source.programs[1] = SourceInstrument{"Bright", voiceFor(2)};
  source.programs[47] = SourceInstrument{"Timpani", voiceFor(48)};
  source.drums[44] = SourceInstrument{"", voiceFor(45)};
  const ImportedBank imported = importBank(source);
  const auto& bank = imported.bank;
  EXPECT_EQ(bank[49].registers, voiceFor(2));            // program 0's record, from program 1
  EXPECT_EQ(bank[13].registers, voiceFor(48));           // no drum 35, 41, 45, 65, 66: the program
  EXPECT_EQ(bank[36].registers, drumBytes(source, 44));  // drum note 44 after the missing 37 and 42
  EXPECT_EQ(bank[11], FmInstrument{});                   // drum note 36's record
  EXPECT_EQ(imported.count, 49);
  EXPECT_EQ(imported.drumNotesWithProgramSound, (std::vector<int>{35, 41, 45, 65, 66}));
  std::vector<int> silentPrograms, silentDrums;
  for (int p = 0; p < 128; ++p) {
    if (programRecord(p) != 49 && programRecord(p) != 13) silentPrograms.push_back(p);
  }
  for (int n = 35; n <= 81; ++n) {
    if (drumRecord(n) != 13 && drumRecord(n) != 36) silentDrums.push_back(n);
  }
  EXPECT_EQ(imported.silentPrograms, silentPrograms);
  EXPECT_EQ(imported.silentDrumNotes, silentDrums);
  const auto report = importReport(imported);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back().substr(0, 80),
            "drum notes without a sound (the source has none for their record): 36, 38-40, 43");
}

TEST_F(Mapping, ARecordKeepsOnlyWhatItHoldsAndDrumEnvelopesFade) {
  SourceBank source;
  SourceInstrument organ{"Organ",
                         {0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0xFD, 0xFE, 0xFF}};
  organ.secondVoice = true;
  organ.secondRegisters = {0x22, 0x21, 0x11, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0xFD, 0xFE, 0xFF};
  organ.secondTranspose = 12;
  organ.secondDetune = -3;
  organ.noteOffset = 7;
  SourceInstrument bell{"", {0x23, 0x31, 0x10, 0x00, 0xF4, 0xF4, 0x22, 0x22, 0x00, 0x00, 0x0E}};
  bell.fixedNote = 60;
  bell.fourOperator = true;
  bell.secondRegisters = {0x24, 0x32, 0x10, 0x00, 0xF4, 0xF4, 0x22, 0x22, 0x00, 0x00, 0x01};
  source.programs[16] = organ;            // record 48
  source.drums[37] = bell;                // record 36
  source.drums[38] = bell;                // record 59
  source.drums[38]->registers[0] = 0x01;  // not held: kept as it is
  source.drums[38]->registers[1] = 0x01;
  source.drums[38]->secondRegisters[0] = 0x01;
  source.drums[38]->secondRegisters[1] = 0x01;
  const ImportedBank imported = importBank(source);
  // The waveforms' and the voice byte's unused bits go; the organ's held envelope stays.
  EXPECT_EQ(imported.bank[48].registers,
            (std::array<std::uint8_t, 11>{0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x05,
                                          0x06, 0x0F}));
  // The second voice is kept with the same masks, and the pitch it has against the first.
  EXPECT_EQ(imported.bank[48].second,
            (FmSecondVoice{FmVoiceKind::DoubleVoice, 12, -3,
                           {0x22, 0x21, 0x11, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x05, 0x06, 0x0F}}));
  EXPECT_EQ(imported.bank[36].second.kind, FmVoiceKind::FourOperator);
  EXPECT_EQ(imported.bank[36].registers[0], 0x03);
  EXPECT_EQ(imported.bank[36].registers[1], 0x11);
  EXPECT_EQ(imported.bank[36].second.registers[0], 0x04);  // both pairs' held envelopes fade
  EXPECT_EQ(imported.bank[36].second.registers[1], 0x12);
  EXPECT_EQ(imported.bank[59].registers[0], 0x01);
  EXPECT_EQ(std::string(imported.bank[48].name.begin(), imported.bank[48].name.end()), "Organ   ");
  EXPECT_EQ(std::string(imported.bank[36].name.begin(), imported.bank[36].name.end()), "SideStic");
  const std::vector<std::string> report = importReport(imported);
  ASSERT_GE(report.size(), 4u);
  EXPECT_EQ(report[0],
            "note offset or fixed note kept in the pitch table: 3 records: record 36 (drum note 37 "
            "Side Stick, fixed note 60), record 48 (program 16 Drawbar Organ, +7), record 59 (drum "
            "note 38 Acoustic Snare, fixed note 60)");
  EXPECT_EQ(report[1],
            "second voice kept, keyed with the first and detuned (double voice): record 48 "
            "(program 16 Drawbar Organ)");
  EXPECT_EQ(report[2],
            "four-operator voice kept, played on a four-operator channel pair: record 36 (drum "
            "note 37 Side Stick), record 59 (drum note 38 Acoustic Snare)");
  EXPECT_EQ(report[3],
            "held envelope of a drum made to fade (drum voices are never keyed off): 1 record");
}

// A note offset of whole octaves scales both multiples where the register has both results
// (its multiples are 1/2, 1-10, 12 and 15); anything else goes into the pitch table.
TEST_F(Mapping, AnOffsetOfWholeOctavesScalesTheMultiplesWhereBothScaleElseThePitchTableHoldsIt) {
  struct Case {
    int offset;
    std::uint8_t modulator, carrier;  // 20h bytes, bit 5 set to show the other bits stay
    std::optional<int> fixedNote;
    PitchMeans means;
    std::uint8_t scaledModulator, scaledCarrier;
    FmNotePitch pitch;
  };
  const Case cases[] = {
      {-12, 0x22, 0x21, {}, PitchMeans::ScaledMultiples, 0x21, 0x20, {}},    // 2, 1 -> 1, 1/2
      {-12, 0x2C, 0x2A, {}, PitchMeans::ScaledMultiples, 0x26, 0x25, {}},    // 12, 10 -> 6, 5
      {-12, 0x2B, 0x2D, {}, PitchMeans::ScaledMultiples, 0x25, 0x26, {}},    // 11 and 13 are 10, 12
      {-12, 0x23, 0x22, {}, PitchMeans::PitchTable, 0x23, 0x22, {-12, -1}},  // 3 has no half
      {-12, 0x20, 0x21, {}, PitchMeans::PitchTable, 0x20, 0x21, {-12, -1}},  // nothing below 1/2
      {12, 0x20, 0x26, {}, PitchMeans::ScaledMultiples, 0x21, 0x2C, {}},     // 1/2, 6 -> 1, 12
      {12, 0x27, 0x21, {}, PitchMeans::PitchTable, 0x27, 0x21, {12, -1}},    // no 14
      {24, 0x21, 0x23, {}, PitchMeans::ScaledMultiples, 0x24, 0x2C, {}},     // 1, 3 -> 4, 12
      {-24, 0x28, 0x2C, {}, PitchMeans::ScaledMultiples, 0x22, 0x23, {}},    // 8, 12 -> 2, 3
      {7, 0x22, 0x22, {}, PitchMeans::PitchTable, 0x22, 0x22, {7, -1}},
      {-12, 0x22, 0x22, 38, PitchMeans::PitchTable, 0x21, 0x21, {0, 38}},  // scaled, and fixed
      {0, 0x22, 0x22, 38, PitchMeans::PitchTable, 0x22, 0x22, {0, 38}},
      {0, 0x22, 0x22, 139, PitchMeans::PitchTable, 0x22, 0x22, {0, 127}},  // a byte past MIDI's notes
      {0, 0x22, 0x22, {}, PitchMeans::AsPlayed, 0x22, 0x22, {}},
      {-300, 0x23, 0x23, {}, PitchMeans::PitchTable, 0x23, 0x23, {-127, -1}},
  };
  for (const Case& c : cases) {
    SourceBank source;
    SourceInstrument in{"", voiceFor(1)};
    in.registers[0] = c.modulator;
    in.registers[1] = c.carrier;
    in.noteOffset = c.offset;
    in.fixedNote = c.fixedNote;
    source.programs[16] = in;  // record 48
    const ImportedBank imported = importBank(source);
    const FmInstrument& r = imported.bank[48];
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " multiples " +
                 std::to_string(c.modulator & 15) + ", " + std::to_string(c.carrier & 15));
    EXPECT_EQ(imported.pitches[48].means, c.means);
    EXPECT_EQ(r.registers[0], c.scaledModulator);
    EXPECT_EQ(r.registers[1], c.scaledCarrier);
    EXPECT_EQ(r.pitch, c.pitch);
    for (std::size_t k = 2; k < 11; ++k) EXPECT_EQ(r.registers[k], in.registers[k]) << k;
  }
  // A second voice or pair scales with the first, or, where either cannot, neither does.
  struct SecondCase {
    bool fourOperator;
    std::uint8_t secondModulator, secondCarrier;
    PitchMeans means;
    std::uint8_t first, second;  // the first and second modulators after
  };
  const SecondCase seconds[] = {
      {true, 0x24, 0x22, PitchMeans::ScaledMultiples, 0x21, 0x22},  // 4, 2 -> 2, 1
      {false, 0x24, 0x22, PitchMeans::ScaledMultiples, 0x21, 0x22},
      {true, 0x23, 0x22, PitchMeans::PitchTable, 0x22, 0x23},  // 3 has no half
      {false, 0x23, 0x22, PitchMeans::PitchTable, 0x22, 0x23},
  };
  for (const SecondCase& c : seconds) {
    SourceBank source;
    SourceInstrument in{"", voiceFor(1)};
    in.registers[0] = 0x22;
    in.registers[1] = 0x22;
    in.noteOffset = -12;
    (c.fourOperator ? in.fourOperator : in.secondVoice) = true;
    in.secondRegisters = voiceFor(3);
    in.secondRegisters[0] = c.secondModulator;
    in.secondRegisters[1] = c.secondCarrier;
    source.programs[16] = in;
    const ImportedBank imported = importBank(source);
    SCOPED_TRACE(std::string(c.fourOperator ? "four operators " : "double voice ") +
                 std::to_string(c.secondModulator & 15));
    EXPECT_EQ(imported.pitches[48].means, c.means);
    EXPECT_EQ(imported.bank[48].registers[0], c.first);
    EXPECT_EQ(imported.bank[48].second.registers[0], c.second);
  }
}

TEST(RecordNames, LongNamesAreShortenedWordByWordToEightPrintableCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Piano", "Piano   "},
      {"  Organ 2 ", "Organ 2 "},
      {"Acoustic Grand Piano", "AcoGraPi"},
      {"Lead 2 (sawtooth)", "Lead2Saw"},
      {"Electric Piano 1", "ElecPia1"},
      {"Accordion", "Accordio"},
      {"Tr\x01\xffumpet", "Trumpet "},
      {"((((((((((", "        "},
      {"", "        "},
  };
  for (const auto& [name, shortened] : cases) EXPECT_EQ(recordName(name), shortened) << name;
}

TEST(RecordUsersText, NamesProgramsAndDrumNotesInRanges) {
  const auto users = recordUsers();
  EXPECT_EQ(usersText(users[49]), "programs 0-2, 4, 5, 12, 80, 82, 83, 85-87, 93, 94, 111-113");
  EXPECT_EQ(usersText(users[13]), "program 47; drum notes 35, 41, 45, 65, 66");
  EXPECT_EQ(usersText(users[36]).substr(0, 30), "drum notes 37, 42, 44, 51, 53,");
  EXPECT_NE(usersText(users[36]).find("and every drum note outside 35-81"), std::string::npos);
  EXPECT_EQ(usersText(users[1]), "");
}

}  // namespace
}  // namespace kelvoran
