// Several OPL3 chips (--chips): the voices of all of them take notes, each chip's registers
// reach its own part of the port, and what is heard has every note, where one chip drops
// those beyond its 18 voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "support/midi_builder.h"
#include "support/opl_fakes.h"
#include "support/run_program.h"
#include "support/sound_measure.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

// 144 notes at once fill the 144 voices of eight chips, the first chip's first; one more is
// dropped. Each chip's writes go to its own registers, and the display names chip and voice.
TEST(FmChips, EightChipsTakeAHundredAndFortyFourNotesAtOnce) {
  test::RecordedFmVoices eight(8);
  auto& [port, chip, bank, instruments, channels, display, fm] = eight;
  bank[49].registers = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x00};
  instruments.gmInstruments[0].fmNumber = 46;
  EXPECT_EQ(chip.voices(), 144);
  for (int n = 0; n < 144; ++n) {
    ASSERT_TRUE(fm.noteOn(n % 128, 100, n / 128)) << n;
  }
  EXPECT_FALSE(fm.noteOn(100, 100, 5));  // no voice is free or softer
  for (int v = 0; v < 144; ++v) EXPECT_TRUE(chip.keyedOn(v)) << v;
  // The key-ons per chip, by the register numbers written: 18 on each.
  std::array<int, 8> keyOns{};
  for (const auto& [reg, value] : port.writes) {
    const int low = reg & 0xFF;
    if (low >= 0xB0 && low <= 0xB8 && (value & 0x20) != 0) ++keyOns[static_cast<std::size_t>(reg / 0x200)];
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(keyOns[static_cast<std::size_t>(k)], 18) << "chip " << k;
  ASSERT_EQ(display.shown.size(), 144u);
  EXPECT_EQ(display.shown[0], (test::RecordingFmVoiceDisplay::Shown{0, 0, "", 1}));
  EXPECT_EQ(display.shown[31], (test::RecordingFmVoiceDisplay::Shown{0, 13, "", 2}));
  EXPECT_EQ(display.shown[143], (test::RecordingFmVoiceDisplay::Shown{1, 17, "", 8}));
  // All of them off.
  port.writes.clear();
  chip.keyOffAll();
  EXPECT_EQ(port.writes.size(), 2u * 144);
  for (int v = 0; v < 144; ++v) EXPECT_FALSE(chip.keyedOn(v)) << v;
}

// A sine on every record, the modulator silenced.
std::string sineBank() {
  std::string bank = "FMTInstruments";
  bank += std::string{'\x01', '\x00'} + std::string(20, '\0') + static_cast<char>(127);
  for (int i = 0; i < 128; ++i) bank += "SINETONE";
  const char sine[] = {0x21, 0x21, 0x3F, 0x00, 0x70, 0x70, 0x00, 0x0F, 0x00, 0x00, 0x00};
  for (int i = 0; i < 128; ++i) bank.append(sine, sizeof sine);
  return bank;
}

constexpr int firstNote = 45;  // 110 Hz; the thirtieth is 103, 3136 Hz

double noteHertz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

struct Heard {
  int keyOns = 0;
  int secondChipWrites = 0;
  std::uint32_t clock = 0;
  std::set<int> sounding;  // the notes whose sine stands out of the spectrum
};

// Thirty notes at once, two semitones apart, rendered in FM with the chips given; the key-ons
// counted in the register capture and the notes found in the render's spectrum.
Heard thirtyNotes(int chips) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  dir.write("INSTDATA.FMI", sineBank());
  test::MidiBuilder song;
  for (int k = 0; k < 30; ++k) song.noteOn(0, 2, firstNote + 2 * k, 40);
  song.noteOff(384, 2, firstNote);
  dir.write("song.mid", song.endOfTrack().file());
  const test::Outcome o = test::runKelvoran(dir, "--chips " + std::to_string(chips) + " -o out.wav song.mid", "",
                                            "KELVORAN_OPL_VGM=regs.vgm");
  EXPECT_EQ(o.status, 0) << o.err;
  Heard heard;
  const std::string vgm = dir.read("regs.vgm");
  heard.clock = test::le32(vgm, 0x5C);
  for (const test::RegisterWrite& w : test::readVgmWrites(vgm)) {
    heard.keyOns += w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20) != 0;
    heard.secondChipWrites += w.chip == 1;
  }
  const test::StereoWave wave = test::readStereoWave(dir.read("out.wav"));
  EXPECT_TRUE(wave.valid) << wave.problem;
  // Half a second into the chord, a second of it: each note against the spectrum a semitone
  // off it, where no note is.
  const std::size_t from = 44100 / 2, length = 44100;
  for (int k = 0; k < 30; ++k) {
    const int note = firstNote + 2 * k;
    // The chip's frequency numbers put a high note up to a hertz or so off its pitch.
    double on = 0;
    for (double near = -2; near <= 2; near += 0.5) {
      on = std::max(on, test::magnitudeAt(wave.left, from, length, noteHertz(note) + near, 44100));
    }
    const double off = test::magnitudeAt(wave.left, from, length, noteHertz(note + 1), 44100);
    // A dropped note's place holds at most an overtone of one an octave below (-26 dB).
    if (on > 10 * off && on > 2e-3) heard.sounding.insert(note);
  }
  return heard;
}

TEST(FmChips, ThirtyNotesAtOnceAllSoundOnTwoChipsAndEighteenOnOne) {
  const Heard one = thirtyNotes(1);
  EXPECT_EQ(one.keyOns, 18);
  EXPECT_EQ(one.secondChipWrites, 0);
  EXPECT_EQ(one.clock, 14318180u);  // one chip in the header
  EXPECT_EQ(one.sounding.size(), 18u);
  EXPECT_EQ(*one.sounding.rbegin(), firstNote + 2 * 17);  // the first 18 notes, the rest dropped
  const Heard two = thirtyNotes(2);
  EXPECT_EQ(two.keyOns, 30);
  EXPECT_GT(two.secondChipWrites, 0);
  EXPECT_EQ(two.clock, 14318180u | 0x40000000u);  // the header's dual-chip bit
  EXPECT_EQ(two.sounding.size(), 30u);
}

TEST(FmChips, AVgmCaptureOfMoreThanTwoChipsIsRefusedAndBadCountsAreUsageErrors) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  dir.write("song.mid", test::MidiBuilder{}.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack().file());
  const test::Outcome refused = test::runKelvoran(dir, "--chips 3 -o out.wav song.mid", "", "KELVORAN_OPL_VGM=regs.vgm");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("KELVORAN_OPL_VGM: a VGM file holds two OPL3 chips at most, not the 3 of --chips"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(dir.exists("out.wav"));
  for (const char* count : {"0", "9", "two", "12"}) {
    const test::Outcome o = test::runKelvoran(dir, std::string("--chips ") + count + " song.mid");
    EXPECT_EQ(o.status, 2) << count;
    EXPECT_NE(o.err.find(std::string("--chips takes a number of OPL3 chips 1-8, not ") + count), std::string::npos)
        << o.err;
  }
  EXPECT_EQ(test::runKelvoran(dir, "--chips 8 -o eight.wav song.mid").status, 0);
}

}  // namespace
}  // namespace kelvoran
