// Records with a second voice: four operators on a joined channel pair (register 104h and both
// connection bits), and double voices keyed together with the second detuned; checked in the
// register stream and heard in renders of banks that kelvoran-bank imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bank/bank_fixtures.h"
#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "support/midi_builder.h"
#include "support/opl_fakes.h"
#include "support/run_program.h"
#include "support/sound_measure.h"
#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using test::Registers;

constexpr Registers plain = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x01};

struct SecondVoices : ::testing::Test, test::RecordedFmVoices {
  SecondVoices() {
    bank[49].registers = plain;
    bank[49].second = {FmVoiceKind::FourOperator, 0, 0, plain};
    bank[50].registers = plain;
    instruments.gmInstruments[0].fmNumber = 46;  // program 0: record 49
    instruments.gmInstruments[1].fmNumber = 47;  // program 1: record 50, two operators
  }
  // The values written to a register, in order.
  std::vector<int> writesTo(int reg) const {
    std::vector<int> values;
    for (const auto& [r, v] : port.writes) {
      if (r == reg) values.push_back(v);
    }
    return values;
  }
};

// Each four-operator note joins the lowest free pair of channels (bit k of 104h for channels k
// and k + 3), loads both and keys the first on; its connection bits stay as the record has
// them. Six pairs fill a chip; a seventh note plays its first two operators on a free voice.
TEST_F(SecondVoices, FourOperatorNotesJoinChannelPairsThroughRegister104h) {
  channels.setFmInstrument(0, 49);
  ASSERT_TRUE(fm.noteOn(60, 127, 0));
  EXPECT_EQ(writesTo(0x104), (std::vector<int>{0x01}));
  EXPECT_EQ(writesTo(0xC0).back() & 0x01, 1);  // the first pair's connection bit
  EXPECT_EQ(writesTo(0xC3).back() & 0x01, 1);  // the second pair's
  EXPECT_EQ(writesTo(0xC3).back() & 0x30, 0x10);  // both channels' outputs: channel 0's side
  EXPECT_TRUE(chip.keyedOn(0));
  EXPECT_FALSE(chip.keyedOn(3));  // the pair sounds through its first channel's key-on
  for (int note = 61; note < 66; ++note) ASSERT_TRUE(fm.noteOn(note, 127, 0));
  EXPECT_EQ(writesTo(0x104), (std::vector<int>{0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F}));
  for (const int first : {0, 1, 2, 9, 10, 11}) EXPECT_TRUE(chip.keyedOn(first)) << first;
  ASSERT_TRUE(fm.noteOn(66, 127, 0));  // no pair left: voice 6 alone
  EXPECT_TRUE(chip.keyedOn(6));
  EXPECT_EQ(writesTo(0x104).size(), 6u);
  // The note's end frees both; a two-operator note that takes the first voice parts the pair.
  fm.noteOff(60, 0);
  EXPECT_TRUE(fm.voiceFree(0) && fm.voiceFree(3));
  channels.setFmInstrument(1, 50);
  ASSERT_TRUE(fm.noteOn(70, 127, 1));
  EXPECT_EQ(writesTo(0x104).back(), 0x3E);
}

// A double voice takes two voices, keys both and ends both; the second sounds its transpose
// and detune above the first.
TEST_F(SecondVoices, ADoubleVoiceKeysTwoVoicesAndEndsThemTogether) {
  bank[49].second = {FmVoiceKind::DoubleVoice, 12, 0, plain};
  channels.setFmInstrument(0, 49);
  ASSERT_TRUE(fm.noteOn(57, 127, 0));  // 220 Hz; the second voice an octave up
  EXPECT_TRUE(chip.keyedOn(0) && chip.keyedOn(1));
  EXPECT_TRUE(writesTo(0x104).empty());
  const int first = writesTo(0xA0).back() | (writesTo(0xB0).back() & 3) << 8;
  const int second = writesTo(0xA1).back() | (writesTo(0xB1).back() & 3) << 8;
  EXPECT_EQ((writesTo(0xB1).back() >> 2 & 7) * 1024 + second,
            (writesTo(0xB0).back() >> 2 & 7) * 1024 + first + 1024);  // one block up
  fm.noteOff(57, 0);
  EXPECT_FALSE(chip.keyedOn(0) || chip.keyedOn(1));
  EXPECT_TRUE(fm.voiceFree(0) && fm.voiceFree(1));
}

// A bank file's records as kelvoran-bank imports them, then one note rendered in FM.
std::vector<double> renderNote(const std::string& sourceName, const std::string& source, int seconds) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  dir.write(sourceName, source);
  const test::Outcome imported = test::runBankTool(dir, "import " + sourceName + " -o MINE.FMI");
  EXPECT_EQ(imported.status, 0) << imported.err;
  dir.write("song.mid", test::MidiBuilder{}
                            .noteOn(0, 2, 69, 127)
                            .noteOff(static_cast<std::uint32_t>(192 * seconds), 2, 69)
                            .endOfTrack()
                            .file());
  const test::Outcome o = test::runKelvoran(dir, "-b MINE.FMI -o out.wav song.mid");
  EXPECT_EQ(o.status, 0) << o.err;
  return test::readStereoWave(dir.read("out.wav")).left;
}

// A sine at the multiple given, fully sustained; the additive connection makes the modulator
// heard too, so a pair of them sounds both.
Registers sineAt(int multiple, int connection) {
  return {static_cast<std::uint8_t>(0x20 | multiple), static_cast<std::uint8_t>(0x20 | multiple),
          0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, static_cast<std::uint8_t>(connection)};
}

// The second pair of a four-operator WOPL instrument is heard: its partial at three times the
// pitch, absent when the first pair plays alone.
TEST(SecondVoiceSound, AFourOperatorInstrumentSoundsItsSecondPair) {
  // Operators 1-2 and 3-4 added (the first connection bit clear, the second set): two sines.
  test::WoplInstrument four{sineAt(1, 0x00), 0x01, 0, 0, "Four", sineAt(3, 0x01)};
  test::WoplInstrument alone = four;
  alone.flags = 0x00;
  const std::size_t from = 44100 / 4, length = 44100 / 2;
  double third[2] = {};
  double fundamental[2] = {};
  for (int k = 0; k < 2; ++k) {
    const auto left = renderNote("x.wopl", test::woplBank(3, 1, 0, {{{0, 0}, k == 0 ? four : alone}}), 1);
    third[k] = test::magnitudeAt(left, from, length, 3 * 440.0, 44100);
    fundamental[k] = test::magnitudeAt(left, from, length, 440.0, 44100);
  }
  EXPECT_GT(fundamental[0], 0.01);
  EXPECT_GT(fundamental[1], 0.01);
  EXPECT_GT(third[0], 0.3 * fundamental[0]) << "four operators";
  EXPECT_LT(third[1], 0.01 * fundamental[1]) << "the first pair alone";
}

// The strongest rate, 1-20 Hz, of a render's loudness: the beat of two near tones, from the
// level of each 10 ms over the stretch.
double beatHertz(const std::vector<double>& s, std::size_t from, std::size_t to) {
  constexpr std::size_t step = 441;
  std::vector<double> level;
  for (std::size_t at = from; at + step <= to; at += step) level.push_back(test::rms(s, at, at + step));
  return test::strongestSwingHertz(level, 100);
}

// A GENMIDI double voice sounds both voices, the second detuned by the lump's fine tuning: at
// 0x8A, 10 64ths of a semitone (15.6 cents) above 440 Hz, a beat of 3.98 Hz.
TEST(SecondVoiceSound, AGenmidiDoubleVoiceBeatsByItsFineTuning) {
  // The lump's offsets of -12 are MIDI's pitch (its notes are an octave above MIDI's).
  test::Op2Instrument beating{sineAt(1, 0x00), 0x04, 0, -12, "Beating", sineAt(1, 0x00), -12, 0x8A};
  test::Op2Instrument single = beating;
  single.flags = 0;
  const auto both = renderNote("x.op2", test::op2Bank({{0, beating}}), 3);
  const auto one = renderNote("x.op2", test::op2Bank({{0, single}}), 3);
  const double expected = 440.0 * (std::exp2(10.0 / 64 / 12) - 1);
  EXPECT_NEAR(beatHertz(both, 44100 / 4, 44100 * 5 / 2), expected, 0.3);
  // Two voices in and out of phase: the loudness swings; one voice alone holds it.
  const auto swing = [](const std::vector<double>& s) {
    double low = 1e9, high = 0;
    for (std::size_t at = 44100 / 2; at + 441 <= 44100 * 5 / 2; at += 441) {
      low = std::min(low, test::rms(s, at, at + 441));
      high = std::max(high, test::rms(s, at, at + 441));
    }
    return high / std::max(low, 1e-9);
  };
  EXPECT_GT(swing(both), 4.0);
  EXPECT_LT(swing(one), 1.2);
}

}  // namespace
}  // namespace kelvoran
