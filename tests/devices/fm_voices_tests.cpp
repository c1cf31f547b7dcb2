// The FM voices: allocation, programming, pitch, output sides, note-off and key-off, checked
// as the exact register writes that reach the chip.
#include "devices/fm_voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "devices/opl.h"
#include "devices/pc_speaker.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "support/opl_fakes.h"

namespace kelvoran {
namespace {

using test::OplWrites;

constexpr int drums = 9;

// The voices alone on a recording port, with a bank whose record r is told apart by its first
// byte; the last byte has every feedback, connection and output bit set, so their masking
// shows. The channel state is kept as the dispatcher keeps it.
struct FmNotes : ::testing::Test {
  static constexpr int busyChannel = 15;
  test::RecordingOplPort port;
  OplChip chip{port, noOplCapture()};
  FmBank bank{};
  Instruments instruments;
  ChannelState channels;
  test::RecordingFmVoiceDisplay display;
  std::optional<FmVoices> fm;

  FmNotes() { prepare(); }
  void prepare() {
    for (int r = 1; r <= 128; ++r) {
      bank[static_cast<std::size_t>(r)].registers = {static_cast<std::uint8_t>(r), 0x02, 0x03,
                                                     0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xFF};
    }
    instruments = Instruments{};
    instruments.gmInstruments[0].fmNumber = 46;  // program 0 plays record 49
    channels = ChannelState{};
    display.shown.clear();
    fm.emplace(chip, bank, instruments, channels, display);
    port.writes.clear();
  }
  // Takes the lowest voices with notes 0, 1, ... of a channel the tests leave alone.
  void busy(int voices, int velocity = 100) {
    for (int n = 0; n < voices; ++n) ASSERT_TRUE(fm->noteOn(n, velocity, busyChannel));
  }
  template <typename Call>
  OplWrites writesOf(Call call) {
    port.writes.clear();
    call();
    return port.writes;
  }
  // A note-on as the dispatcher gives it: a note the voices took sets its channel's level.
  OplWrites noteOn(int note, int velocity, int channel) {
    return writesOf([&] {
      if (fm->noteOn(note, velocity, channel)) channels.setLevel(channel, velocity);
      channels.markNoteSounding(channel, note);
    });
  }
  OplWrites noteOff(int note, int channel) {
    return writesOf([&] { fm->noteOff(note, channel); });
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
  EXPECT_EQ(fm->velocityOf(0), 127);
  EXPECT_EQ(fm->voiceOf(69, 0), 0);
  EXPECT_EQ(channels.level(0), 13);
  EXPECT_EQ(display.shown, (std::vector<test::RecordingFmVoiceDisplay::Shown>{{0, 0, ""}}));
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
    EXPECT_EQ(fm->voiceOf(60, 0), c.voice);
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
    EXPECT_EQ(channels.level(2), c.channelLevel) << c.velocity;
  }
}

TEST_F(FmNotes, TheRecordComesFromTheProgramOrTheDrumMap) {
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
    prepare();
    channels.setFmInstrument(4, 20);
    channels.setFmInstrument(drums, 20);  // the drum channel's program only names
    instruments.drumMap[35] = 10;
    instruments.drumMap[60] = 7;
    instruments.drumMap[81] = 32;
    bank[static_cast<std::size_t>(c.record)].name = {'R', 'E', 'C', 'O', 'R', 'D', ' ', ' '};
    EXPECT_EQ(lastValue(noteOn(c.note, 100, c.channel), 0x20), c.record)
        << "note " << c.note << " on channel " << c.channel;
    // The display shows the voice, and on the drum channel the name of the drum's record.
    const std::string name = c.channel == drums ? "RECORD  " : "";
    EXPECT_EQ(display.shown,
              (std::vector<test::RecordingFmVoiceDisplay::Shown>{{c.channel, 0, name}}))
        << "note " << c.note << " on channel " << c.channel;
  }
}

TEST_F(FmNotes, EighteenNotesFillTheVoicesInOrderAndANineteenthStealsASofterOne) {
  // Voice 0 starts softest: it is still only ever taken when free.
  for (int v = 0; v < 18; ++v) noteOn(40 + v, v == 0 ? 10 : v == 5 ? 50 : 100, v % 8);
  for (int v = 0; v < 18; ++v) EXPECT_EQ(fm->voiceOf(40 + v, v % 8), v);

  // Pass 3: the lowest voice 1-17 started more softly.
  const OplWrites stolen = noteOn(70, 60, 12);
  ASSERT_FALSE(stolen.empty());
  EXPECT_EQ(stolen.front(), std::make_pair(0xA5, 0));  // voice 5 keyed off first
  EXPECT_EQ(fm->voiceOf(70, 12), 5);
  EXPECT_EQ(fm->velocityOf(5), 60);

  // No voice softer than 40: the note is dropped without a trace.
  const std::size_t shown = display.shown.size();
  EXPECT_TRUE(writesOf([&] { EXPECT_FALSE(fm->noteOn(71, 40, 13)); }).empty());
  EXPECT_EQ(fm->voiceOf(71, 13), 0);
  EXPECT_EQ(display.shown.size(), shown);
}

TEST_F(FmNotes, WhenTheNoteIsAlreadySoundingChannelLevelsNumberedLikeVoicesDecide) {
  struct Case {
    const char* what;
    int channel1Level;  // the level of MIDI channel 1 (index 0)
    int otherLevels;    // MIDI channels 2-16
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
    channels.markNoteSounding(0, 64);
    channels.setLevel(0, c.channel1Level * 10);
    for (int ch = 1; ch < 16; ++ch) channels.setLevel(ch, c.otherLevels * 10);
    noteOn(64, c.velocity, 6);
    EXPECT_EQ(fm->voiceOf(64, 6), c.voice) << c.what;
    EXPECT_EQ(fm->velocityOf(c.voice), c.velocity) << c.what;
  }
  // Without the note sounding, pass 3 finds no voice softer than 127 and drops the note.
  prepare();
  busy(18, 127);
  EXPECT_TRUE(noteOn(64, 10, 6).empty());
}

TEST_F(FmNotes, ANoteOffSilencesOnlyItsOwnNote) {
  // Own note on a melodic channel: keyed off, voice freed.
  noteOn(60, 100, 0);
  EXPECT_EQ(noteOff(60, 0), (OplWrites{{0xA0, 0}, {0xB0, 0}}));
  EXPECT_TRUE(fm->voiceFree(0));

  // A drum voice is freed but rings out: no key-off.
  noteOn(38, 100, drums);
  EXPECT_TRUE(noteOff(38, drums).empty());
  EXPECT_TRUE(fm->voiceFree(0));

  // A voice taken over by another note meanwhile stays with that note.
  prepare();
  busy(1, 127);
  noteOn(50, 20, 1);  // voice 1, softly
  for (int n = 1; n <= 16; ++n) ASSERT_TRUE(fm->noteOn(n, 127, busyChannel));  // voices 2-17
  noteOn(52, 90, 2);  // steals voice 1 in pass 3
  ASSERT_EQ(fm->voiceOf(52, 2), 1);
  EXPECT_TRUE(noteOff(50, 1).empty());
  EXPECT_EQ(fm->velocityOf(1), 90);

  // A note that never started, and a note number beyond the tables, change nothing.
  prepare();
  EXPECT_TRUE(noteOff(61, 0).empty());
  EXPECT_TRUE(noteOff(200, 0).empty());
}

// A voice is free until a note takes it, and free again at its own note's note-off.
TEST_F(FmNotes, AVoiceIsFreeUntilANoteTakesItAndAgainAtItsNoteOff) {
  for (int v = 0; v < 18; ++v) EXPECT_TRUE(fm->voiceFree(v)) << v;
  noteOn(60, 100, 0);
  noteOn(62, 100, 1);
  EXPECT_FALSE(fm->voiceFree(0));
  EXPECT_FALSE(fm->voiceFree(1));
  EXPECT_TRUE(fm->voiceFree(2));
  noteOff(60, 0);
  EXPECT_TRUE(fm->voiceFree(0));
  EXPECT_FALSE(fm->voiceFree(1));
  noteOn(64, 100, 0);  // the freed voice is the lowest free one again
  EXPECT_EQ(fm->voiceOf(64, 0), 0);
}

TEST_F(FmNotes, KeyOffOfAllVoicesClearsEachInTurnAndLeavesTheTables) {
  noteOn(60, 100, 0);
  noteOn(62, 100, 1);
  OplWrites expected;
  for (int v = 0; v < 18; ++v) {
    const int array = v < 9 ? 0 : 0x100;
    expected.emplace_back(array | (0xA0 + v % 9), 0);
    expected.emplace_back(array | (0xB0 + v % 9), 0);
  }
  EXPECT_EQ(writesOf([&] { chip.keyOffAll(); }), expected);
  EXPECT_EQ(fm->voiceOf(60, 0), 0);
  EXPECT_EQ(fm->voiceOf(62, 1), 1);
  EXPECT_FALSE(fm->voiceFree(0));
  EXPECT_FALSE(fm->voiceFree(1));
}

TEST_F(FmNotes, NoteNumbersBeyondTheTablesAreDropped) {
  EXPECT_TRUE(noteOn(128, 100, 0).empty());
  EXPECT_TRUE(noteOn(255, 100, 0).empty());
  EXPECT_EQ(channels.level(0), 0);
  EXPECT_TRUE(fm->voiceFree(0));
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
