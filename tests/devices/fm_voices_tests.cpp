// The FM voices: allocation, programming, pitch, output sides, note-off and key-off, checked
// as the exact register writes that reach the chip.
#include "devices/fm_voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/opl_fakes.h"
#include "support/test_player.h"

namespace kelvoran {
namespace {

using test::OplWrites;

constexpr int drums = 9;

struct FmNotes : ::testing::Test {
  test::TestPlayer t;
  test::RecordingOplPort port;

  FmNotes() { prepare(); }
  // A fresh player in FM mode on the recording port, with a bank whose record r is told
  // apart by its first byte; the last byte has every feedback, connection and output bit
  // set, so their masking shows.
  void prepare() {
    Player& p = t.fresh();
    p.services.opl = &port;
    test::useOutput(p, OutputMode::Fm);
    for (int r = 1; r <= 128; ++r) {
      auto& record = p.fmBank[r];
      record.registers = {static_cast<std::uint8_t>(r), 0x02, 0x03, 0x04, 0x05, 0x06,
                          0x07, 0x08, 0x09, 0x0A, 0xFF};
    }
    p.instruments.gmInstruments[0].fmNumber = 46;  // program 0 plays record 49
    port.writes.clear();
  }
  Player& player() { return *t.player; }
  FmVoices& fm() { return player().fm; }
  void busy(int voices, int velocity = 100) {
    for (int v = 0; v < voices; ++v) fm().fmVoiceVelocity[v] = static_cast<std::int16_t>(velocity);
  }
  template <typename Call>
  OplWrites writesOf(Call call) {
    port.writes.clear();
    call();
    return port.writes;
  }
  OplWrites noteOn(int note, int velocity, int channel) {
    return writesOf([&] { player().device->noteOn(channel, note, velocity); });
  }
  OplWrites noteOff(int note, int channel) {
    return writesOf([&] { fmNoteOff(player(), note, channel); });
  }
  // The register value written last to reg (array 0), or -1.
  int lastValue(const OplWrites& writes, int reg) const {
    int value = -1;
    for (const auto& [r, v] : writes) if (r == reg) value = v;
    return value;
  }
};

TEST_F(FmNotes, ACompleteNoteOnKeysOffLoadsTheElevenBytesThenKeysOn) {
  const OplWrites expected = {
      {0xA0, 0x00}, {0xB0, 0x00},                              // key-off of the voice
      {0x20, 49},   {0x40, 0x03}, {0x60, 0x05}, {0x80, 0x07},  // modulator
      {0x23, 0x02}, {0x43, 0x00}, {0x63, 0x06}, {0x83, 0x08},  // carrier, level from velocity
      {0xC0, 0xFF},                                            // byte 11 with both outputs
      {0xE0, 0x09}, {0xE3, 0x0A},                              // waveforms
      {0xC0, 0xDF},                                            // output A only: channel 0
      {0xA0, 0x44}, {0xB0, 0x32},                              // 580 in block 4, key on
  };
  EXPECT_EQ(noteOn(69, 127, 0), expected);
  EXPECT_EQ(fm().fmVoiceVelocity[0], 127);
  EXPECT_EQ(fm().fmNoteVoice[69][0], 0);
  EXPECT_EQ(fm().chLevel[1], 13);
}

TEST_F(FmNotes, EachVoiceUsesItsArrayAndOperatorOffsets) {
  struct Case {
    int voice, array, w, modulator, carrier;
  };
  const Case cases[] = {
      {4, 0x000, 4, 0x09, 0x0C},  {8, 0x000, 8, 0x12, 0x15}, {9, 0x100, 0, 0x00, 0x03},
      {13, 0x100, 4, 0x09, 0x0C}, {17, 0x100, 8, 0x12, 0x15},
  };
  for (const Case& c : cases) {
    prepare();
    busy(c.voice);
    const OplWrites writes = noteOn(60, 100, 0);
    const int m = c.modulator;
    const int k = c.carrier;
    const int regs[] = {0xA0 + c.w, 0xB0 + c.w, 0x20 + m, 0x40 + m, 0x60 + m, 0x80 + m,
                        0x20 + k,   0x40 + k,   0x60 + k, 0x80 + k, 0xC0 + c.w, 0xE0 + m,
                        0xE0 + k,   0xC0 + c.w, 0xA0 + c.w, 0xB0 + c.w};
    ASSERT_EQ(writes.size(), std::size(regs)) << "voice " << c.voice;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].first, c.array | regs[i]) << "voice " << c.voice << ", write " << i;
    }
    EXPECT_EQ(fm().fmNoteVoice[60][0], c.voice);
  }
}

TEST_F(FmNotes, TheChannelSelectsTheOutputSidesAndTheInstrumentKeepsTheOtherBits) {
  struct Case {
    int channel, outputBits;  // bits 4-5 of C0h: 1 left, 2 right, 3 both
  };
  const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {4, 2}, {5, 3}, {drums, 3},
                        {10, 2}, {11, 3}, {12, 1}, {15, 1}};
  for (const Case& c : cases) {
    prepare();
    const int value = lastValue(noteOn(40, 100, c.channel), 0xC0);
    EXPECT_EQ(value, 0xCF | (c.outputBits << 4)) << "channel " << c.channel;
  }
}

TEST_F(FmNotes, NotesSoundAtTheirTruePitchInTheLowestBlockThatHoldsThem) {
  struct Case {
    int note, block, fnum;
  };
  // f x 2^(20 - block) / 49716 for f = 440 x 2^((note - 69) / 12); 115 and above do not fit
  // block 7 and sound one or two octaves lower.
  const Case cases[] = {{0, 0, 172},   {21, 0, 580},  {60, 3, 690},  {69, 4, 580},
                        {96, 6, 690},  {108, 7, 690}, {114, 7, 975}, {115, 7, 517},
                        {120, 7, 690}, {127, 7, 517}};
  for (const Case& c : cases) {
    prepare();
    const OplWrites writes = noteOn(c.note, 100, 0);
    EXPECT_EQ(lastValue(writes, 0xA0), c.fnum & 0xFF) << "note " << c.note;
    EXPECT_EQ(lastValue(writes, 0xB0), 0x20 | (c.block << 2) | (c.fnum >> 8)) << "note " << c.note;
  }
  // Every note is within a fifth of a semitone of its pitch (octaves aside) and in range.
  for (int note = 0; note <= 127; ++note) {
    prepare();
    const OplWrites writes = noteOn(note, 100, 0);
    const int a0 = lastValue(writes, 0xA0);
    const int b0 = lastValue(writes, 0xB0);
    const int fnum = a0 | ((b0 & 3) << 8);
    const int block = (b0 >> 2) & 7;
    const double sounding = fnum * 49716.0 / std::exp2(20 - block);
    double wanted = 440.0 * std::exp2((note - 69) / 12.0);
    while (wanted > 1023.5 * 49716 / 8192) wanted /= 2;  // above block 7
    EXPECT_NEAR(12 * std::log2(sounding / wanted), 0.0, 0.2) << "note " << note;
    EXPECT_TRUE(block == 0 || fnum >= 512) << "note " << note << " is not in its lowest block";
  }
}

TEST_F(FmNotes, VelocitySetsTheCarrierLevelAndTheChannelLevel) {
  struct Case {
    int velocity, carrierLevel, channelLevel;
  };
  const Case cases[] = {{127, 0, 13}, {125, 0, 12}, {64, 15, 6}, {25, 25, 2},
                        {15, 28, 2},  {5, 30, 0},   {4, 31, 0},  {1, 31, 0}};
  for (const Case& c : cases) {
    prepare();
    EXPECT_EQ(lastValue(noteOn(60, c.velocity, 2), 0x43), c.carrierLevel) << c.velocity;
    EXPECT_EQ(fm().chLevel[3], c.channelLevel) << c.velocity;
  }
}

TEST_F(FmNotes, TheRecordComesFromTheProgramOrTheDrumMap) {
  Instruments& tables = player().instruments;
  tables.channelFmInstrument[4] = 20;
  tables.channelFmInstrument[drums] = 20;  // the drum channel's program only names
  tables.drumMap[35] = 10;
  tables.drumMap[60] = 7;
  tables.drumMap[81] = 32;
  struct Case {
    int note, channel, record;
  };
  const Case cases[] = {
      {60, 4, 20},  // the channel's program
      {60, 3, 49},  // no program change: program 0
      {35, drums, 13}, {60, drums, 10}, {81, drums, 35},
      {34, drums, 36}, {82, drums, 36}, {0, drums, 36},  // outside the drum map: the fallback
  };
  for (const Case& c : cases) {
    for (auto& v : fm().fmVoiceVelocity) v = 0;
    EXPECT_EQ(lastValue(noteOn(c.note, 100, c.channel), 0x20), c.record)
        << "note " << c.note << " on channel " << c.channel;
  }
}

TEST_F(FmNotes, EighteenNotesFillTheVoicesInOrderAndANineteenthStealsASofterOne) {
  for (int v = 0; v < 18; ++v) player().device->noteOn(v % 8, 40 + v, v == 5 ? 50 : 100);
  for (int v = 0; v < 18; ++v) EXPECT_EQ(fm().fmNoteVoice[40 + v][v % 8], v);

  // Pass 3: the lowest voice 1-17 started more softly; voice 0 is only taken when free.
  fm().fmVoiceVelocity[0] = 10;
  const OplWrites stolen = noteOn(70, 60, 12);
  ASSERT_FALSE(stolen.empty());
  EXPECT_EQ(stolen.front(), std::make_pair(0xA5, 0));  // voice 5 keyed off first
  EXPECT_EQ(fm().fmNoteVoice[70][12], 5);
  EXPECT_EQ(fm().fmVoiceVelocity[5], 60);

  // No voice softer than 40: the note is dropped without a trace.
  const auto levels = fm().chLevel;
  const auto noteVoices = fm().fmNoteVoice;
  EXPECT_TRUE(noteOn(71, 40, 13).empty());
  EXPECT_EQ(fm().chLevel, levels);
  EXPECT_EQ(fm().fmNoteVoice, noteVoices);
}

TEST_F(FmNotes, WhenTheNoteIsAlreadySoundingChannelLevelsNumberedLikeVoicesDecide) {
  struct Case {
    const char* what;
    int channel1Level;  // chLevel[1]: MIDI channel 1
    int otherLevels;    // chLevel[2..16]
    int velocity;
    int voice;  // -1: dropped
  };
  const Case cases[] = {
      // Voice 1 is taken because MIDI channel 1 is quieter, though voice 1 is louder.
      {"channel 1 quieter", 3, 13, 10, 1},
      // No channel quieter: voice 17, for which no channel exists, counts as level 0.
      {"all channels louder", 13, 13, 10, 17},
  };
  for (const Case& c : cases) {
    prepare();
    busy(18, 127);
    fm().noteSounding[64] = 1;
    fm().chLevel[1] = static_cast<std::int16_t>(c.channel1Level);
    for (int ch = 2; ch <= 16; ++ch) fm().chLevel[ch] = static_cast<std::int16_t>(c.otherLevels);
    player().device->noteOn(6, 64, c.velocity);
    EXPECT_EQ(fm().fmNoteVoice[64][6], c.voice) << c.what;
    EXPECT_EQ(fm().fmVoiceVelocity[c.voice], c.velocity) << c.what;
  }
  // Without the note sounding, pass 3 finds no voice softer than 127 and drops the note.
  prepare();
  busy(18, 127);
  EXPECT_TRUE(noteOn(64, 10, 6).empty());
}

TEST_F(FmNotes, ANoteOffSilencesOnlyItsOwnNote) {
  // Own note on a melodic channel: keyed off, voice freed, note no longer sounding.
  player().device->noteOn(0, 60, 100);
  fm().noteSounding[60] = 1;  // as the dispatcher sets it
  EXPECT_EQ(noteOff(60, 0), (OplWrites{{0xA0, 0}, {0xB0, 0}}));
  EXPECT_EQ(fm().fmVoiceVelocity[0], 0);
  EXPECT_EQ(fm().noteSounding[60], 0);

  // A drum voice is freed but rings out: no key-off, noteSounding untouched.
  player().device->noteOn(drums, 38, 100);
  fm().noteSounding[38] = 1;
  EXPECT_TRUE(noteOff(38, drums).empty());
  EXPECT_EQ(fm().fmVoiceVelocity[0], 0);
  EXPECT_EQ(fm().noteSounding[38], 1);

  // A voice taken over by another note meanwhile stays with that note.
  prepare();
  fm().fmVoiceVelocity[0] = 127;
  player().device->noteOn(1, 50, 20);  // voice 1, softly
  for (int v = 2; v < 18; ++v) fm().fmVoiceVelocity[v] = 127;
  player().device->noteOn(2, 52, 90);  // steals voice 1 in pass 3
  ASSERT_EQ(fm().fmNoteVoice[52][2], 1);
  EXPECT_TRUE(noteOff(50, 1).empty());
  EXPECT_EQ(fm().fmVoiceVelocity[1], 90);

  // A note that never started, and a note number beyond the tables, change nothing.
  prepare();
  EXPECT_TRUE(noteOff(61, 0).empty());
  EXPECT_TRUE(noteOff(200, 0).empty());
}

TEST_F(FmNotes, KeyOffOfAllVoicesClearsEachInTurnAndLeavesTheTables) {
  player().device->noteOn(0, 60, 100);
  player().device->noteOn(1, 62, 100);
  const FmVoices before = fm();
  OplWrites expected;
  for (int v = 0; v < 18; ++v) {
    const int array = v < 9 ? 0 : 0x100;
    expected.emplace_back(array | (0xA0 + v % 9), 0);
    expected.emplace_back(array | (0xB0 + v % 9), 0);
  }
  EXPECT_EQ(writesOf([&] { fmKeyOff(player(), -1); }), expected);
  EXPECT_EQ(fm().fmVoiceVelocity, before.fmVoiceVelocity);
  EXPECT_EQ(fm().fmNoteVoice, before.fmNoteVoice);
}

TEST_F(FmNotes, OutsideFmModeOnlyTheChannelLevelIsSet) {
  for (const OutputMode mode : {OutputMode::Mpu401, OutputMode::PcSpeaker, OutputMode::WaveFile}) {
    prepare();
    test::useOutput(player(), mode);
    EXPECT_TRUE(noteOn(60, 64, 7).empty()) << mode;
    EXPECT_EQ(fm().chLevel[8], 6) << mode;
    EXPECT_EQ(fm().fmVoiceVelocity[0], 0) << mode;
  }
}

TEST_F(FmNotes, NoteNumbersBeyondTheTablesAreIgnoredInFmMode) {
  EXPECT_TRUE(noteOn(128, 100, 0).empty());
  EXPECT_TRUE(noteOn(255, 100, 0).empty());
  EXPECT_EQ(fm().chLevel[1], 0);
  EXPECT_EQ(fm().fmVoiceVelocity[0], 0);
}

TEST(SpeakerPitch, NotesFromC6UpFoldIntoTheOctaveBelow) {
  struct Case {
    int note;
    double hertz;
  };
  const Case cases[] = {{69, 440.0}, {72, 523.2511}, {84, 523.2511}, {96, 523.2511},
                        {83, 987.7666}, {107, 987.7666}, {127, 783.9909}, {26, 36.7081}};
  for (const Case& c : cases) EXPECT_NEAR(foldedNoteFrequency(c.note), c.hertz, 1e-3) << c.note;
}

}  // namespace
}  // namespace kelvoran
