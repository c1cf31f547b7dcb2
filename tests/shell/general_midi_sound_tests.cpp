// What General MIDI playback (--gm) does to the sound, measured on renders of the real
// program: the pitch of bent notes by their spectral peak, the level that volume and
// expression take off, the side a pan selects, and notes the sustain pedal holds; on the FM
// chip also in its register stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <numbers>
#include <functional>
#include <string>
#include <vector>

#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/sound_measure.h"
#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using test::MidiBuilder;
using test::RegisterWrite;

constexpr int fmRate = 44100;
constexpr int waveRate = 22050;
// 96 ticks a quarter note at 120 bpm: a quarter is half a second.
constexpr std::uint32_t halfSecond = 96;
constexpr int blockFrames = fmRate / 30;  // the audio output's block
// How near an FM pitch comes: 2 cents, and half a cent more because near 466 Hz the chip's
// frequency numbers are 0.76 Hz apart (up to 1.4 cents off) and the software chip, which
// resamples at a ratio rounded to 1/1024, plays 0.6 cents sharp.
constexpr double fmCents = 2.5;

using Registers = std::array<int, 11>;
// The carrier alone at full attack and sustain, a plain sine; the modulator silenced.
constexpr Registers sine = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x00};
// Both operators heard (additive connection), the modulator with key scaling bits set.
constexpr Registers additive = {0x21, 0x21, 0x88, 0x00, 0xF0, 0xF0, 0x00, 0x0F, 0x00, 0x00, 0x01};

// An FM bank whose 128 records all hold the one instrument.
std::string bankOf(const Registers& registers) {
  std::string bank = "FMTInstruments";
  bank += std::string{'\x01', '\x00'} + std::string(20, '\0') + static_cast<char>(127);
  for (int i = 0; i < 128; ++i) bank += "TESTTONE";
  for (int i = 0; i < 128; ++i) {
    for (const int byte : registers) bank += static_cast<char>(byte);
  }
  return bank;
}

struct Render {
  test::StereoWave fm;
  std::vector<double> wave;
  std::vector<RegisterWrite> writes;
};

// Renders the song with --gm in the mode ("fm", "wave" or "speaker") with the FM bank given.
Render render(const MidiBuilder& song, const std::string& mode,
              const Registers& instrument = sine) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("INSTDATA.FMI", bankOf(instrument));
  dir.write("song.mid", song.file());
  const test::Outcome run = test::runKelvoran(dir, "--gm -M " + mode + " -o out.wav song.mid", "",
                                              "KELVORAN_OPL_VGM=regs.vgm");
  EXPECT_EQ(run.status, 0) << run.err;
  // Every mode writes 16-bit stereo with --gm; for wave-file mode `wave` is also the sum of
  // the two sides.
  Render r;
  r.fm = test::readStereoWave(dir.read("out.wav"));
  EXPECT_TRUE(r.fm.valid) << r.fm.problem;
  if (mode == "wave") {
    EXPECT_EQ(r.fm.rate, waveRate);
    for (std::size_t i = 0; i < r.fm.left.size(); ++i) r.wave.push_back(r.fm.left[i] + r.fm.right[i]);
  }
  if (dir.exists("regs.vgm")) r.writes = test::readVgmWrites(dir.read("regs.vgm"));
  return r;
}

// Channel 0 after program 0: a steady sine in wave-file mode (the FM bank's records are all
// one sine).
MidiBuilder steadySine() {
  MidiBuilder song;
  song.program(0, 0, 0);
  return song;
}

// The first sample that is not silence: where the song's first note starts.
std::size_t onset(const std::vector<double>& s) {
  return static_cast<std::size_t>(
      std::find_if(s.begin(), s.end(), [](double v) { return v != 0; }) - s.begin());
}

// The frame of a time after the first note, in seconds.
std::size_t at(std::size_t start, double seconds, int rate) {
  return start + static_cast<std::size_t>(seconds * rate);
}

// The register writes to one register of array 0 in the order made.
std::vector<RegisterWrite> writesTo(const std::vector<RegisterWrite>& writes, int reg) {
  std::vector<RegisterWrite> found;
  std::copy_if(writes.begin(), writes.end(), std::back_inserter(found),
               [reg](const RegisterWrite& w) { return w.array == 0 && w.reg == reg; });
  return found;
}

// Voice 0, the first note's: carrier and modulator levels, frequency and key-on, outputs.
constexpr int carrierLevel = 0x43;
constexpr int modulatorLevel = 0x40;
constexpr int keyOnBlock = 0xB0;
constexpr int frequencyLow = 0xA0;
constexpr int keyOnBit = 0x20;

// Appends an event given as a list of bytes, at no delta.
void append(MidiBuilder& song, const std::vector<int>& event) {
  song.at(0, {});
  song.track.insert(song.track.end(), event.begin(), event.end());
}

TEST(GeneralMidiFm, ABentNoteSoundsAtItsBentPitch) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> before;
    double hertz;
  };
  const Case cases[] = {
      {"no bend", {}, 440.0},
      {"up a semitone, range 2", {{0xE0, 0x00, 0x60}}, 466.16},
      {"down the whole range", {{0xE0, 0x00, 0x00}}, 392.00},
      {"range 12 by RPN 0,0, bend at the top",
       {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}, {0xE0, 0x7F, 0x7F}},
       880.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiBuilder song;
    for (const auto& event : c.before) append(song, event);
    song.noteOn(0, 0, 69, 127).noteOff(2 * halfSecond, 0, 69).endOfTrack(halfSecond);
    const Render r = render(song, "fm");
    const std::size_t start = onset(r.fm.left);
    const double measured =
        test::spectralPeakFrequency(r.fm.left, at(start, 0.1, fmRate), 32768, fmRate);
    EXPECT_NEAR(test::centsBetween(measured, c.hertz), 0, fmCents) << measured << " Hz";
  }
}

// A bend retunes the note that sounds within one block of audio: the frequency number is
// rewritten with the key-on bit kept, so the envelope goes on.
TEST(GeneralMidiFm, ABendRetunesTheSoundingNoteAtOnceWithoutRestartingIt) {
  MidiBuilder song;
  song.noteOn(0, 0, 69, 127).at(halfSecond, {0xE0, 0x00, 0x60}).noteOff(halfSecond, 0, 69);
  song.endOfTrack(halfSecond);
  const Render r = render(song, "fm");
  const std::size_t start = onset(r.fm.left);
  const std::size_t bend = at(start, 0.5, fmRate);
  const double before = test::spectralPeakFrequency(r.fm.left, bend - 16384, 16384, fmRate);
  const double after = test::risingCrossingFrequency(r.fm.left, bend + blockFrames,
                                                     bend + blockFrames + 16384, fmRate);
  EXPECT_NEAR(test::centsBetween(before, 440.0), 0, fmCents) << before;
  EXPECT_NEAR(test::centsBetween(after, 466.16), 0, fmCents) << after;
  // The steady level goes on through the bend.
  EXPECT_NEAR(test::decibels(test::rms(r.fm.left, bend, bend + 4410),
                             test::rms(r.fm.left, bend - 4410, bend)),
              0, 0.2);

  const std::vector<RegisterWrite> keys = writesTo(r.writes, keyOnBlock);
  ASSERT_GE(keys.size(), 4u);  // cleared, keyed on, bent, keyed off
  const auto keyedOn = std::find_if(
      keys.begin(), keys.end(), [](const RegisterWrite& w) { return (w.value & keyOnBit) != 0; });
  ASSERT_NE(keyedOn, keys.end());
  const RegisterWrite& bent = *(keyedOn + 1);
  EXPECT_EQ(bent.sample - keyedOn->sample, fmRate / 2);
  EXPECT_NE(bent.value & keyOnBit, 0);  // still keyed on
  const std::vector<RegisterWrite> lows = writesTo(r.writes, frequencyLow);
  EXPECT_TRUE(std::any_of(lows.begin(), lows.end(),
                          [&](const RegisterWrite& w) { return w.sample == bent.sample; }));
  // Nothing but the frequency is written at the bend.
  for (const RegisterWrite& w : r.writes) {
    if (w.sample == bent.sample) {
      EXPECT_TRUE(w.reg == frequencyLow || w.reg == keyOnBlock) << w.reg;
    }
  }
}

// A voice that everything keyed off (here an end-of-track event, which playback goes past)
// stays off through a bend and a volume change.
TEST(GeneralMidiFm, ABendDoesNotKeyOnAgainWhatWasKeyedOff) {
  MidiBuilder song;
  // Playback reads the byte after FF 2F as the next delta time.
  song.noteOn(0, 0, 69, 127).at(halfSecond, {0xFF, 0x2F});
  song.at(halfSecond, {0xE0, 0x00, 0x60}).at(0, {0xB0, 7, 50}).noteOff(halfSecond, 0, 69);
  const Render r = render(song.endOfTrack(), "fm");
  const std::vector<RegisterWrite> keys = writesTo(r.writes, keyOnBlock);
  const auto keyedOn = std::count_if(
      keys.begin(), keys.end(), [](const RegisterWrite& w) { return (w.value & keyOnBit) != 0; });
  EXPECT_EQ(keyedOn, 1);
  const std::size_t start = onset(r.fm.left);
  EXPECT_LT(test::rms(r.fm.left, at(start, 1.1, fmRate), at(start, 1.5, fmRate)), 1e-3);
}

// Volume and expression attenuate the operators that sound, in the chip's 0.75 dB steps on
// top of the velocity's level, within 0-63. The song's loudest volume (at least 100) plays at
// the level of a song without controllers, so nothing is made louder than that.
TEST(GeneralMidiFm, VolumeAndExpressionSetTheTotalLevelOfTheSoundingOperators) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> controllers;  // before the note
    int velocity;
    const Registers* instrument;
    int carrier, modulator;
  };
  // Velocity 127 gives the carrier level 0, velocity 64 level 15.
  const Case cases[] = {
      {"volume 50: 16 steps", {{0xB0, 7, 50}}, 127, &sine, 16, 0x3F},
      {"expression 64: 16 steps", {{0xB0, 11, 64}}, 127, &sine, 16, 0x3F},
      {"the song's loudest volume plays as without controllers",
       {{0xB0, 7, 127}},
       64,
       &sine,
       15,
       0x3F},
      {"volume 100 in a song whose loudest is 127: 6 steps",
       {{0xB1, 7, 127}, {0xB0, 7, 100}},
       64,
       &sine,
       21,
       0x3F},
      {"never above 63", {{0xB0, 7, 10}}, 1, &sine, 63, 0x3F},
      {"additive: both operators, key scaling kept", {{0xB0, 7, 50}}, 127, &additive, 16, 0x98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiBuilder song;
    for (const auto& event : c.controllers) append(song, event);
    song.noteOn(0, 0, 69, c.velocity).noteOff(halfSecond, 0, 69).endOfTrack();
    const Render r = render(song, "fm", *c.instrument);
    const std::vector<RegisterWrite> carrier = writesTo(r.writes, carrierLevel);
    const std::vector<RegisterWrite> modulator = writesTo(r.writes, modulatorLevel);
    ASSERT_FALSE(carrier.empty());
    ASSERT_FALSE(modulator.empty());
    EXPECT_EQ(carrier.back().value, c.carrier);
    EXPECT_EQ(modulator.back().value, c.modulator);
  }
}

// Half the volume is 12 dB less, for a note that sounds when it comes and for the next one.
TEST(GeneralMidiFm, HalfTheVolumeIsTwelveDecibelsQuieterAtOnce) {
  MidiBuilder song;
  song.noteOn(0, 0, 69, 127).at(halfSecond, {0xB0, 7, 50});
  song.noteOff(halfSecond, 0, 69).noteOn(0, 0, 69, 127).noteOff(halfSecond, 0, 69).endOfTrack();
  const Render r = render(song, "fm");
  const std::vector<double>& s = r.fm.left;
  const std::size_t start = onset(s);
  const double full = test::rms(s, at(start, 0.1, fmRate), at(start, 0.45, fmRate));
  const double turnedDown =
      test::rms(s, at(start, 0.5, fmRate) + blockFrames, at(start, 0.95, fmRate));
  const double next = test::rms(s, at(start, 1.1, fmRate), at(start, 1.45, fmRate));
  EXPECT_NEAR(test::decibels(full, turnedDown), 12.0, 0.8);
  EXPECT_NEAR(test::decibels(full, next), 12.0, 0.8);

  // The last three: the first note, the volume change, the second note (the chip's reset
  // wrote the register before).
  const std::vector<RegisterWrite> levels = writesTo(r.writes, carrierLevel);
  ASSERT_GE(levels.size(), 3u);
  const RegisterWrite* last = &levels.back();
  EXPECT_EQ(last[-1].value - last[-2].value, 16);
  EXPECT_EQ(last[-1].sample - last[-2].sample, fmRate / 2);
  EXPECT_EQ(last[0].value, last[-1].value);
}

// Every channel sounds on both sides, equally, until its first pan: General MIDI's default is
// the centre, whichever side the channel's number would choose without --gm.
TEST(GeneralMidiFm, AChannelWithoutAPanSoundsEquallyOnBothSides) {
  for (const int channel : {0, 1, 2, 3, 9, 15}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    MidiBuilder song;
    song.noteOn(0, channel, 69, 127).noteOff(halfSecond, channel, 69).endOfTrack();
    const Render r = render(song, "fm");
    const double left = test::rms(r.fm.left, 0, r.fm.left.size());
    const double right = test::rms(r.fm.right, 0, r.fm.right.size());
    ASSERT_GT(left, 0.05);
    EXPECT_NEAR(test::decibels(left, right), 0, 0.5);
  }
}

TEST(GeneralMidiFm, PanPutsTheChannelOnOneSideOrBoth) {
  struct Case {
    int channel, pan;
    bool left, right;
  };
  const Case cases[] = {{1, 0, true, false},  {0, 127, false, true}, {0, 64, true, true},
                        {9, 42, true, false}, {9, 85, false, true},  {1, 43, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + " pan " + std::to_string(c.pan));
    MidiBuilder song;
    song.at(0, {0xB0 | c.channel, 10, c.pan}).noteOn(0, c.channel, 69, 127);
    song.noteOff(halfSecond, c.channel, 69).endOfTrack();
    const Render r = render(song, "fm");
    const double left = test::rms(r.fm.left, 0, r.fm.left.size());
    const double right = test::rms(r.fm.right, 0, r.fm.right.size());
    const double louder = std::max(left, right);
    ASSERT_GT(louder, 0.05);
    for (const auto& [heard, level] : {std::pair{c.left, left}, std::pair{c.right, right}}) {
      if (heard) {
        EXPECT_NEAR(test::decibels(level, louder), 0, 0.5);
      } else {
        EXPECT_LT(level, louder / 1000);  // at least 60 dB below
      }
    }
  }
  // A pan while the note sounds moves it at once.
  MidiBuilder moving;
  moving.noteOn(0, 0, 69, 127).at(halfSecond, {0xB0, 10, 127}).noteOff(halfSecond, 0, 69);
  const Render r = render(moving.endOfTrack(), "fm");
  const std::size_t start = onset(r.fm.left);
  const std::size_t pan = at(start, 0.5, fmRate);
  EXPECT_NEAR(test::decibels(test::rms(r.fm.right, start, pan - blockFrames),
                             test::rms(r.fm.left, start, pan - blockFrames)),
              0, 0.5);
  EXPECT_LT(test::rms(r.fm.left, pan + blockFrames, at(start, 0.95, fmRate)),
            test::rms(r.fm.right, pan + blockFrames, at(start, 0.95, fmRate)) / 1000);
}

// The level of the louder side of [from, to) seconds after the first note, in dBFS.
double loudestSideDb(const Render& r, const std::string& mode, std::size_t start, double from,
                     double to) {
  const int rate = mode == "wave" ? waveRate : fmRate;
  const double left = test::rms(r.fm.left, at(start, from, rate), at(start, to, rate));
  const double right = test::rms(r.fm.right, at(start, from, rate), at(start, to, rate));
  return 20 * std::log10(std::max(left, right) + 1e-12);
}

std::size_t firstSound(const Render& r, const std::string& /*mode*/) {
  return std::min(onset(r.fm.left), onset(r.fm.right));
}

// Volume or expression at 0 is silence: a sounding note falls silent at once and sounds again
// when the level comes back; a note started while the channel is silent stays silent.
TEST(GeneralMidi, VolumeOrExpressionAtZeroIsSilentInFmAndWaveMode) {
  for (const std::string mode : {"fm", "wave"}) {
    for (const int controller : {7, 11}) {
      SCOPED_TRACE(mode + " controller " + std::to_string(controller));
      const int normal = controller == 7 ? 100 : 127;  // the defaults
      MidiBuilder song = steadySine();
      song.noteOn(0, 0, 69, 127).at(halfSecond, {0xB0, controller, 0});
      song.at(halfSecond, {0xB0, controller, normal}).noteOff(halfSecond, 0, 69);
      song.at(0, {0xB0, controller, 0}).noteOn(0, 0, 72, 127).noteOff(halfSecond, 0, 72);
      const Render r = render(song.endOfTrack(), mode);
      const std::size_t start = firstSound(r, mode);
      const double sounding = loudestSideDb(r, mode, start, 0.1, 0.45);
      EXPECT_GT(sounding, -30);
      EXPECT_LT(loudestSideDb(r, mode, start, 0.55, 0.95), -90);  // turned down while sounding
      EXPECT_NEAR(loudestSideDb(r, mode, start, 1.1, 1.45), sounding, 1.0);  // back up
      EXPECT_LT(loudestSideDb(r, mode, start, 1.55, 1.95), -90);  // started while silent
    }
  }
}

// Volume follows General MIDI's curve, 40 log10(127 / volume) dB down in a song whose loudest
// volume is 127, as far as 48 dB down at volume 8, and in the wave file's 16 bits 60 dB down
// at volume 4.
TEST(GeneralMidi, VolumeFollowsTheGeneralMidiCurve) {
  for (const std::string mode : {"fm", "wave"}) {
    SCOPED_TRACE(mode);
    std::vector<int> volumes = {127, 64, 32, 16, 8};
    if (mode == "wave") volumes.push_back(4);
    MidiBuilder song = steadySine();
    for (const int volume : volumes) {
      song.at(0, {0xB0, 7, volume}).noteOn(0, 0, 69, 127).noteOff(halfSecond, 0, 69);
    }
    const Render r = render(song.endOfTrack(), mode);
    const std::size_t start = firstSound(r, mode);
    const double full = loudestSideDb(r, mode, start, 0.1, 0.45);
    for (std::size_t k = 0; k < volumes.size(); ++k) {
      const double level = loudestSideDb(r, mode, start, 0.5 * k + 0.1, 0.5 * k + 0.45);
      const double expected = -40 * std::log10(127.0 / volumes[k]);
      EXPECT_NEAR(level - full, expected, 1.5) << "volume " << volumes[k];
    }
  }
}

// Under the pedal a note-off keeps the voice keyed on until the pedal comes up, and its
// release starts there; all sound off ends held notes as well.
TEST(GeneralMidiFm, TheSustainPedalHoldsNoteOffsUntilItComesUp) {
  MidiBuilder song;
  song.at(0, {0xB0, 64, 127}).noteOn(0, 0, 69, 127).noteOff(halfSecond, 0, 69);
  song.at(halfSecond, {0xB0, 64, 0});
  song.at(halfSecond, {0xB0, 64, 127}).noteOn(0, 0, 69, 127).noteOff(halfSecond, 0, 69);
  song.at(halfSecond, {0xB0, 120, 0}).endOfTrack(halfSecond);
  const Render r = render(song, "fm");

  const std::vector<RegisterWrite> keys = writesTo(r.writes, keyOnBlock);
  std::vector<std::int64_t> on, off;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const bool was = (keys[i - 1].value & keyOnBit) != 0;
    const bool is = (keys[i].value & keyOnBit) != 0;
    if (!was && is) on.push_back(keys[i].sample);
    if (was && !is) off.push_back(keys[i].sample);
  }
  ASSERT_EQ(on.size(), 2u);
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0] - on[0], fmRate);  // at the pedal-up, not at the note-off half way
  EXPECT_EQ(off[1] - on[1], fmRate);  // at all sound off

  const std::vector<double>& s = r.fm.left;
  const std::size_t start = onset(s);
  const double held = test::rms(s, at(start, 0.1, fmRate), at(start, 0.45, fmRate));
  EXPECT_NEAR(test::decibels(test::rms(s, at(start, 0.55, fmRate), at(start, 0.95, fmRate)), held),
              0, 0.5);
  EXPECT_LT(test::rms(s, at(start, 1.1, fmRate), at(start, 1.5, fmRate)), held / 100);
}

TEST(GeneralMidiWave, VolumeScalesTheAmplitudeAtOnceAndBendScalesThePitch) {
  MidiBuilder song = steadySine();
  song.noteOn(0, 0, 69, 127).at(halfSecond, {0xB0, 7, 50});
  song.at(halfSecond, {0xB0, 7, 100}).at(0, {0xE0, 0x00, 0x60});
  song.noteOff(halfSecond, 0, 69).at(0, {0xE0, 0x00, 0x40}).endOfTrack();
  const std::vector<double> s = render(song, "wave").wave;
  ASSERT_GT(s.size(), at(0, 1.45, waveRate));
  const double full = test::rms(s, at(0, 0.1, waveRate), at(0, 0.45, waveRate));
  const double half = test::rms(s, at(0, 0.5, waveRate) + 1, at(0, 0.95, waveRate));
  EXPECT_NEAR(test::decibels(full, half), 12.0, 0.8);
  // The pitch before and after the bend; the renderer is a third of a cent flat.
  const double plain = test::spectralPeakFrequency(s, at(0, 0.05, waveRate), 8192, waveRate);
  const double bent = test::spectralPeakFrequency(s, at(0, 1.0, waveRate) + 1, 8192, waveRate);
  EXPECT_NEAR(test::centsBetween(plain, 440.0), 0, 2) << plain;
  EXPECT_NEAR(test::centsBetween(bent, 466.16), 0, 2) << bent;
  EXPECT_NEAR(test::decibels(test::rms(s, at(0, 1.05, waveRate), at(0, 1.45, waveRate)), full), 0,
              0.5);
}

// The wave file's pan is the constant-power law: hard left at 0, 3 dB down on each side at the
// centre, hard right at 127; and the centre before any pan.
TEST(GeneralMidiWave, PanPlacesTheVoiceByConstantPower) {
  struct Case {
    std::vector<int> pan;  // the controller event, none for no pan
    double left, right;    // the sides' gains against a voice on one side only
  };
  const Case cases[] = {{{0xB0, 10, 0}, 1, 0},
                        {{0xB0, 10, 64}, std::sqrt(0.5), std::sqrt(0.5)},
                        {{0xB0, 10, 127}, 0, 1},
                        {{}, std::sqrt(0.5), std::sqrt(0.5)}};
  double hard = 0;  // the level of the hard-left voice
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan.empty() ? 0 : c.pan[2]);
    MidiBuilder song = steadySine();
    if (!c.pan.empty()) append(song, c.pan);
    song.noteOn(0, 0, 69, 127).noteOff(halfSecond, 0, 69).endOfTrack();
    const Render r = render(song, "wave");
    const std::size_t from = at(0, 0.1, waveRate), to = at(0, 0.45, waveRate);
    const double left = test::rms(r.fm.left, from, to), right = test::rms(r.fm.right, from, to);
    if (hard == 0) hard = left;
    ASSERT_GT(hard, 0.01);
    for (const auto& [level, gain] : {std::pair{left, c.left}, std::pair{right, c.right}}) {
      if (gain == 0) {
        EXPECT_EQ(level, 0.0);
      } else {
        EXPECT_NEAR(test::decibels(level, hard), 20 * std::log10(gain), 0.1);
      }
    }
  }
}

// The pedal holds a melodic note past its note-off until the pedal comes up, but not a drum;
// all sound off ends held notes.
TEST(GeneralMidiWave, TheSustainPedalHoldsMelodicNotesOnly) {
  MidiBuilder song = steadySine();
  song.at(0, {0xB0, 64, 127}).at(0, {0xB9, 64, 127}).noteOn(0, 0, 69, 127);
  song.noteOff(halfSecond, 0, 69).at(halfSecond, {0xB0, 64, 0});
  song.noteOn(halfSecond, 9, 38, 127).noteOff(halfSecond, 9, 38);
  song.noteOn(halfSecond, 0, 69, 127).at(0, {0xB0, 64, 127}).noteOff(halfSecond, 0, 69);
  song.at(halfSecond, {0xB0, 120, 0}).endOfTrack(halfSecond);
  const std::vector<double> s = render(song, "wave").wave;
  ASSERT_GT(s.size(), at(0, 3.9, waveRate));
  const double held = test::rms(s, at(0, 0.1, waveRate), at(0, 0.45, waveRate));
  ASSERT_GT(held, 0.02);
  auto level = [&](double from, double to) {
    return test::rms(s, at(0, from, waveRate), at(0, to, waveRate));
  };
  EXPECT_NEAR(test::decibels(level(0.55, 0.95), held), 0, 0.5);  // after its note-off
  EXPECT_EQ(level(1.05, 1.45), 0.0);                             // the pedal is up
  EXPECT_GT(level(1.5, 1.95), 0.0);                              // the drum
  EXPECT_EQ(level(2.05, 2.45), 0.0);                             // ended at its note-off
  EXPECT_NEAR(test::decibels(level(3.05, 3.45), held), 0, 0.5);  // held again
  EXPECT_EQ(level(3.55, 3.95), 0.0);                             // all sound off
}

// All notes off acts as the note-offs of the channel's notes: under the pedal a note outlives it
// and ends at the pedal-up; all sound off ends it at once, pedal or not. The end is where the
// note falls 40 dB below its level and stays there.
TEST(GeneralMidi, AllNotesOffUnderThePedalEndsTheNoteAtPedalUpAllSoundOffAtOnce) {
  for (const std::string mode : {"fm", "wave"}) {
    for (const int controller : {123, 120}) {
      SCOPED_TRACE(mode + " controller " + std::to_string(controller));
      MidiBuilder song = steadySine();
      song.at(0, {0xB0, 64, 127}).noteOn(0, 0, 69, 127);
      song.at(halfSecond, {0xB0, controller, 0}).at(halfSecond, {0xB0, 64, 0});
      song.noteOff(halfSecond, 0, 69).endOfTrack(halfSecond);
      const Render r = render(song, mode);
      const std::size_t start = firstSound(r, mode);
      const double level = loudestSideDb(r, mode, start, 0.1, 0.45);
      ASSERT_GT(level, -30);
      double end = 0;  // seconds after the note's start
      for (double t = 0; t < 1.45; t += 0.005) {
        if (loudestSideDb(r, mode, start, t, t + 0.005) > level - 40) end = t + 0.005;
      }
      const double expected = controller == 123 ? 1.0 : 0.5;
      EXPECT_GT(end, expected - 0.005);
      EXPECT_LT(end, expected + 0.030);
    }
  }
}

// PC speaker: the next tone after a bend sounds at the bent pitch. A tone of 22 ms cannot be
// measured to a cent; a semitone is 6 %.
TEST(GeneralMidiSpeaker, TheToneAfterABendIsBent) {
  MidiBuilder song;
  song.noteOn(0, 0, 69, 127).at(halfSecond, {0xE0, 0x00, 0x60}).noteOn(0, 0, 69, 127);
  song.endOfTrack(halfSecond);
  const Render r = render(song, "speaker");
  const std::vector<double>& s = r.fm.left;
  const std::size_t start = onset(s);
  const std::size_t second =
      onset(std::vector<double>(s.begin() + at(start, 0.25, fmRate), s.end())) +
      at(start, 0.25, fmRate);
  const double first = test::risingCrossingFrequency(s, start, start + 900, fmRate);
  const double bent = test::risingCrossingFrequency(s, second, second + 900, fmRate);
  EXPECT_NEAR(first, 440, 4.4);
  EXPECT_NEAR(bent, 466, 4.7);
}

// The pitch of each 20 ms from `from` to `to`, in cents from the reference: a pitch track.
std::vector<double> pitchTrack(const std::vector<double>& s, std::size_t from, std::size_t to,
                               double reference) {
  std::vector<double> cents;
  constexpr std::size_t window = fmRate / 50;
  for (std::size_t at = from; at + window <= to; at += window / 2) {
    cents.push_back(test::centsBetween(test::risingCrossingFrequency(s, at, at + window, fmRate), reference));
  }
  return cents;
}

// The modulation wheel at 127 swings the pitch 50 cents either way at 5.5 Hz; at 0, not at all.
TEST(GeneralMidiFm, TheModulationWheelGivesAVibratoOfFiftyCentsAtFiveAndAHalfHertz) {
  for (const int wheel : {127, 64, 0}) {
    MidiBuilder song;
    song.at(0, {0xB0, 1, wheel}).noteOn(0, 0, 69, 127).noteOff(4 * halfSecond, 0, 69).endOfTrack();
    const std::vector<double>& s = render(song, "fm").fm.left;
    const std::size_t start = onset(s);
    const auto track = pitchTrack(s, at(start, 0.2, fmRate), at(start, 1.8, fmRate), 440.0);
    ASSERT_GT(track.size(), 100u);
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    const double depth = 50.0 * wheel / 127;
    SCOPED_TRACE("wheel " + std::to_string(wheel));
    EXPECT_NEAR(*high, depth, 10);
    EXPECT_NEAR(*low, -depth, 10);
    if (wheel > 0) {
      EXPECT_NEAR(test::strongestSwingHertz(track, 100), 5.5, 1);
    } else {
      EXPECT_LT(*high - *low, 3);
    }
  }
}

// The sostenuto pedal holds the note sounding when it went down past its note-off, until it
// comes up; a note begun after it went down ends at its own note-off.
TEST(GeneralMidiFm, TheSostenutoPedalHoldsOnlyTheNotesSoundingWhenItWentDown) {
  MidiBuilder song;
  song.noteOn(0, 0, 69, 127).at(halfSecond / 4, {0xB0, 66, 127}).noteOn(0, 0, 76, 127);
  song.noteOff(halfSecond, 0, 69).noteOff(0, 0, 76);
  song.at(halfSecond, {0xB0, 66, 0}).endOfTrack(halfSecond);
  const std::vector<double>& s = render(song, "fm").fm.left;
  const std::size_t start = onset(s);
  const double a = 440.0, e = 659.26;  // notes 69 and 76
  const auto level = [&](double hertz, double from, double to) {
    const std::size_t begin = at(start, from, fmRate);
    return test::magnitudeAt(s, begin, at(start, to, fmRate) - begin, hertz, fmRate);
  };
  const double both = level(a, 0.3, 0.6);
  EXPECT_GT(level(e, 0.3, 0.6), both / 2);                 // both sound before the note-offs
  EXPECT_NEAR(test::decibels(level(a, 0.75, 1.1), both), 0, 1);  // held past its note-off
  EXPECT_LT(level(e, 0.75, 1.1), both / 100);              // ended at its note-off
  EXPECT_LT(level(a, 1.25, 1.6), both / 100);              // the pedal came up at 1.125 s
}

// Under the portamento switch a note glides from the channel's last one: an octave at
// portamento time 64 takes 2 s x 64 / 127, linear in semitones.
TEST(GeneralMidiFm, APortamentoGlidesFromTheLastNoteInItsDocumentedTime) {
  MidiBuilder song;
  song.at(0, {0xB0, 65, 127}).at(0, {0xB0, 5, 64});
  song.noteOn(0, 0, 57, 127).noteOff(halfSecond / 2, 0, 57).noteOn(0, 0, 69, 127);
  song.noteOff(6 * halfSecond, 0, 69).endOfTrack();
  const std::vector<double>& s = render(song, "fm").fm.left;
  const std::size_t start = onset(s);
  const double glide = 2.0 * 64 / 127;
  const std::size_t second = at(start, 0.25, fmRate);
  const auto track = pitchTrack(s, second, at(second, 2.5, fmRate), 440.0);
  ASSERT_GT(track.size(), 200u);
  EXPECT_NEAR(track.front(), -1200, 120);  // it starts at the last note, an octave down
  // Halfway in time it is halfway in pitch; within 10 cents of its note at the glide's end.
  const auto reached = [&](double cents) {
    const auto found = std::find_if(track.begin(), track.end(), [&](double c) { return c > cents; });
    return static_cast<double>(found - track.begin()) * 0.01;
  };
  EXPECT_NEAR(reached(-600), glide / 2, 0.2 * glide / 2);
  EXPECT_NEAR(reached(-10), glide, 0.2 * glide);
  EXPECT_NEAR(track.back(), 0, 3);
}

}  // namespace
}  // namespace kelvoran
