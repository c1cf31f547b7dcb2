// The source formats of kelvoran-bank, each read from a small bank made byte by byte: the
// register bytes land in the bank record's order, the instrument in its program or drum note,
// and what a record cannot hold is noted.
#include <gtest/gtest.h>

#include "bank/bank_fixtures.h"
#include "bank/bank_import.h"
#include "bank/bank_source.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::Registers;
using test::voiceFor;

TEST(BankReaders, GenmidiTakesTheFirstVoiceOfProgramsAndDrumNotesAlikeBareOrInsideAWad) {
  // A double voice, its second voice 5 semitones above and detuned by fine tuning 0x8A (5
  // 32nds, 10 64ths, of a semitone).
  test::Op2Instrument piano{voiceFor(0x10), 0x04, 0, -12, "Grand Piano", voiceFor(0x18), -7, 0x8A};
  test::Op2Instrument snare{voiceFor(0x30), 0x01, 60, -5, "Snare"};
  const std::string lump = test::op2Bank({{5, piano}, {128 + 3, snare}});
  const std::string wad =
      test::wadFile({{"PLAYPAL", std::string(768, '\x01')}, {"GENMIDI", lump}, {"D_E1M1", "MUS"}});
  for (const std::string& bytes : {lump, wad}) {
    const SourceBank bank = readSourceBytes(bytes, sourceFormat(bytes, "source"));
    EXPECT_EQ(bank.instrumentCount, 175);
    ASSERT_TRUE(bank.programs[5].has_value());
    const SourceInstrument& p = *bank.programs[5];
    EXPECT_EQ(p.registers, voiceFor(0x10));
    EXPECT_EQ(p.name, "Grand Piano");
    EXPECT_TRUE(p.secondVoice);
    EXPECT_EQ(p.secondRegisters, voiceFor(0x18));
    EXPECT_EQ(p.secondTranspose, 5);
    EXPECT_EQ(p.secondDetune, 10);
    // The lump's notes sound an octave above MIDI's: against MIDI an offset is 12 higher,
    // and a fixed note too, which takes no offset.
    EXPECT_EQ(p.noteOffset, 0);
    EXPECT_EQ(p.fixedNote, std::nullopt);
    EXPECT_EQ(p.written, (SourcePitch{-12, std::nullopt}));
    ASSERT_TRUE(bank.drums[38].has_value());  // the fourth percussion instrument is note 38
    EXPECT_EQ(bank.drums[38]->registers, voiceFor(0x30));
    EXPECT_EQ(bank.drums[38]->fixedNote, 72);
    EXPECT_FALSE(bank.drums[38]->secondVoice);
    EXPECT_EQ(bank.drums[38]->secondRegisters, Registers{});
    EXPECT_EQ(bank.drums[38]->noteOffset, 0);
    EXPECT_EQ(bank.drums[38]->written, (SourcePitch{-5, 60}));
    EXPECT_EQ(bank.tally.noteOffsets, 2);  // as the lump writes them
    EXPECT_EQ(bank.tally.fixedNotes, 1);
    EXPECT_EQ(bank.tally.secondVoices, 1);
    // Instruments whose register bytes are all zero are unused slots.
    EXPECT_FALSE(bank.programs[0].has_value());
    EXPECT_FALSE(bank.drums[35].has_value());
  }
}

// The block's last five bytes are not the format's: no transposition or fixed note is read.
TEST(BankReaders, IbkHoldsTheProgramsInTheRecordsOwnOrder) {
  const std::string bytes =
      test::ibkBank({{7, {"Clavinet", test::sbiBlock(voiceFor(0x40), -12, 0)}},
                     {9, {"Glock", test::sbiBlock(voiceFor(0x50), 0, 72)}}});
  const SourceBank bank = readSourceBytes(bytes, sourceFormat(bytes, "x.ibk"));
  ASSERT_TRUE(bank.programs[7] && bank.programs[9]);
  EXPECT_EQ(bank.programs[7]->registers, voiceFor(0x40));
  EXPECT_EQ(bank.programs[7]->name, "Clavinet");
  EXPECT_EQ(bank.programs[7]->noteOffset, 0);
  EXPECT_EQ(bank.programs[9]->fixedNote, std::nullopt);
  EXPECT_FALSE(bank.programs[8].has_value());
  for (const auto& drum : bank.drums) EXPECT_FALSE(drum.has_value());
}

TEST(BankReaders, SbiInstrumentsGiveProgramsInTurnAFoldersInNameOrder) {
  test::TempDir dir;
  dir.write("set/b.sbi", test::sbiFile("Second", test::sbiBlock(voiceFor(2))));
  dir.write("set/a.sbi", test::sbiFile("First", test::sbiBlock(voiceFor(1), 3)));
  dir.write("set/C.SBI", test::sbiFile("Third", test::sbiBlock(voiceFor(3))));
  dir.write("set/notes.txt", "not an instrument");
  dir.write("extra.sbi", test::sbiFile("Extra", test::sbiBlock(voiceFor(4))));
  const SourceBank bank = readBankSources({dir.path() / "extra.sbi", dir.path() / "set"});
  EXPECT_EQ(bank.instrumentCount, 4);
  const char* names[] = {"Extra", "Third", "First", "Second"};  // "C.SBI" sorts first
  for (std::size_t p = 0; p < 4; ++p) {
    ASSERT_TRUE(bank.programs[p].has_value()) << p;
    EXPECT_EQ(bank.programs[p]->name, names[p]);
  }
  EXPECT_EQ(bank.programs[2]->registers, voiceFor(1));
  EXPECT_EQ(bank.programs[2]->noteOffset, 0);
  EXPECT_FALSE(bank.programs[4].has_value());
}

TEST(BankReaders, WoplVersionsOneToThreeTakeMelodicAndPercussionBankZero) {
  test::WoplInstrument organ{voiceFor(0x20), 0x00, 0, 50, "Organ"};  // a key only drums play
  test::WoplInstrument four{voiceFor(0x28), 0x01, 0, 0, "", voiceFor(0x2C), 3, 9};
  test::WoplInstrument pair{voiceFor(0x30), 0x02, -7, 0, "Pair", voiceFor(0x34), -5, -6};
  test::WoplInstrument blank{voiceFor(0x38), 0x04, 0, 0, "Blank"};
  test::WoplInstrument kick{voiceFor(0x48), 0x00, 0, 36, "Kick"};
  test::WoplInstrument otherBank{voiceFor(0x58), 0x00, 0, 0, "Bank 1"};
  for (int version : {1, 2, 3}) {
    // Two melodic banks before the percussion bank, so that its place depends on both.
    const std::string bytes = test::woplBank(version, 2, 1,
                                             {{{0, 3}, organ},
                                              {{0, 4}, four},
                                              {{0, 5}, pair},
                                              {{0, 6}, blank},
                                              {{1, 3}, otherBank},
                                              {{2, 36}, kick}});
    const SourceBank bank = readSourceBytes(bytes, sourceFormat(bytes, "x.wopl"));
    SCOPED_TRACE(version);
    ASSERT_TRUE(bank.programs[3] && bank.programs[4] && bank.programs[5] && bank.drums[36]);
    EXPECT_EQ(bank.programs[3]->registers, voiceFor(0x20));
    EXPECT_EQ(bank.programs[3]->name, "Organ");
    EXPECT_FALSE(bank.programs[3]->fourOperator || bank.programs[3]->secondVoice);
    EXPECT_EQ(bank.programs[3]->noteOffset, 0);
    EXPECT_EQ(bank.programs[3]->fixedNote, std::nullopt);
    // Four operators: both pairs, at the first pair's pitch. A double voice: its second voice
    // 2 semitones above the first, detuned by 6 64ths of a semitone down.
    EXPECT_EQ(bank.programs[4]->registers, voiceFor(0x28));
    EXPECT_EQ(bank.programs[4]->secondRegisters, voiceFor(0x2C));
    EXPECT_TRUE(bank.programs[4]->fourOperator);
    EXPECT_EQ(bank.programs[4]->secondTranspose, 0);
    EXPECT_EQ(bank.programs[4]->secondDetune, 0);
    EXPECT_TRUE(bank.programs[5]->secondVoice);
    EXPECT_EQ(bank.programs[5]->secondRegisters, voiceFor(0x34));
    EXPECT_EQ(bank.programs[5]->noteOffset, -7);
    EXPECT_EQ(bank.programs[5]->secondTranspose, 2);
    EXPECT_EQ(bank.programs[5]->secondDetune, -6);
    EXPECT_EQ(bank.programs[3]->secondRegisters, Registers{});
    EXPECT_FALSE(bank.programs[6].has_value());  // blank
    EXPECT_EQ(bank.drums[36]->registers, voiceFor(0x48));
    EXPECT_EQ(bank.drums[36]->fixedNote, 36);
    EXPECT_EQ(bank.drums[3], std::nullopt);
  }
}

TEST(BankReaders, AWoplWithoutPercussionBanksHasNoDrums) {
  const std::string bytes = test::woplBank(2, 1, 0, {{{0, 0}, {voiceFor(9), 0, 0, 0, "Piano"}}});
  const SourceBank bank = readSourceBytes(bytes, SourceFormat::Wopl);
  EXPECT_TRUE(bank.programs[0].has_value());
  for (const auto& drum : bank.drums) EXPECT_FALSE(drum.has_value());
}

}  // namespace
}  // namespace kelvoran
