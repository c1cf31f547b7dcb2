// The controller model of General MIDI playback: what each controller leaves in the channel's
// state, and the loudness, pitch and side that state stands for.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "devices/fm_controls.h"
#include "midi/channel_controls.h"

namespace kelvoran {
namespace {

using Change = std::pair<int, int>;  // controller, value

ChannelControls afterChanges(std::initializer_list<Change> changes) {
  ChannelControls controls;
  for (const auto& [controller, value] : changes) applyControlChange(controls, controller, value);
  return controls;
}

TEST(ChannelControls, EachControllerSetsItsValueAndSaysWhatChanged) {
  const ChannelControls fresh;
  EXPECT_EQ(fresh.volume, 100);
  EXPECT_EQ(fresh.expression, 127);
  EXPECT_EQ(fresh.pan, std::nullopt);
  EXPECT_FALSE(fresh.sustain);
  EXPECT_EQ(fresh.bend, 8192);
  EXPECT_EQ(fresh.bendRangeCents, 200);

  struct Case {
    int controller, value;
    ControlEffect effect;
  };
  const Case cases[] = {
      {7, 40, ControlEffect::Loudness},  {11, 90, ControlEffect::Loudness},
      {10, 0, ControlEffect::Pan},       {64, 64, ControlEffect::PedalDown},
      {64, 63, ControlEffect::None},  // already up
      {123, 0, ControlEffect::NotesOff}, {120, 0, ControlEffect::SoundOff},
      {121, 0, ControlEffect::ResetAll}, {1, 127, ControlEffect::None},  // read as time passes
      {66, 64, ControlEffect::SostenutoDown}, {66, 0, ControlEffect::None},  // already up
      {65, 127, ControlEffect::None},    {5, 30, ControlEffect::None},
      {91, 40, ControlEffect::None},     {6, 12, ControlEffect::None},   // no RPN selected
  };
  for (const Case& c : cases) {
    ChannelControls controls;
    EXPECT_EQ(applyControlChange(controls, c.controller, c.value), c.effect) << c.controller;
  }
  ChannelControls controls;
  applyControlChange(controls, 7, 0xB2);  // a data byte with bit 7 set counts as 7 bits
  EXPECT_EQ(controls.volume, 0x32);
  applyControlChange(controls, 64, 127);
  EXPECT_EQ(applyControlChange(controls, 64, 127), ControlEffect::None);  // already down
  EXPECT_EQ(applyControlChange(controls, 64, 0), ControlEffect::PedalUp);
  EXPECT_EQ(afterChanges({{10, 127}}).pan, 127);
  // Controllers the model ignores leave every value as it was.
  const ChannelControls ignored = afterChanges({{0, 5}, {32, 1}, {91, 100}, {93, 0}});
  EXPECT_EQ(ignored.volume, 100);
  EXPECT_EQ(ignored.expression, 127);
  EXPECT_EQ(ignored.pan, std::nullopt);
  EXPECT_EQ(ignored.bendRangeCents, 200);
}

// The wheel, the portamento switch and time and the sostenuto pedal are kept; reset all
// controllers turns them off. The wheel's depth and the glide's time per octave follow them.
TEST(ChannelControls, TheWheelPortamentoAndSostenutoAreKeptAndReset) {
  const ChannelControls set = afterChanges({{1, 127}, {65, 64}, {5, 127}, {66, 100}});
  EXPECT_EQ(set.modulation, 127);
  EXPECT_TRUE(set.portamento);
  EXPECT_EQ(set.portamentoTime, 127);
  EXPECT_TRUE(set.sostenuto);
  EXPECT_DOUBLE_EQ(vibratoDepthCents(set), 50);
  EXPECT_DOUBLE_EQ(glideSecondsPerOctave(set), 2);
  EXPECT_FALSE(afterChanges({{65, 63}}).portamento);
  const ChannelControls reset = afterChanges({{1, 127}, {65, 64}, {66, 100}, {121, 0}});
  EXPECT_EQ(reset.modulation, 0);
  EXPECT_FALSE(reset.portamento);
  EXPECT_FALSE(reset.sostenuto);
  ChannelControls controls;
  applyControlChange(controls, 66, 127);
  EXPECT_EQ(applyControlChange(controls, 66, 0), ControlEffect::SostenutoUp);
}

TEST(ChannelControls, TheBendRangeComesOnlyFromRegisteredParameterZero) {
  EXPECT_EQ(afterChanges({{101, 0}, {100, 0}, {6, 12}}).bendRangeCents, 1200);
  EXPECT_EQ(afterChanges({{101, 0}, {100, 0}, {6, 1}, {38, 50}}).bendRangeCents, 150);
  // Semitones set anew start without the cents of an earlier range.
  EXPECT_EQ(afterChanges({{101, 0}, {100, 0}, {6, 1}, {38, 50}, {6, 3}}).bendRangeCents, 300);
  EXPECT_EQ(afterChanges({{101, 0}, {100, 1}, {6, 12}}).bendRangeCents, 200);  // fine tuning
  EXPECT_EQ(afterChanges({{100, 0}, {6, 12}}).bendRangeCents, 200);            // half a selection
  // A non-registered parameter deselects the registered one.
  EXPECT_EQ(afterChanges({{101, 0}, {100, 0}, {99, 0}, {98, 0}, {6, 12}}).bendRangeCents, 200);
  // So does a reset; the range already set stays.
  ChannelControls reset = afterChanges({{101, 0}, {100, 0}, {6, 7}, {121, 0}, {6, 12}});
  EXPECT_EQ(reset.bendRangeCents, 700);
  ChannelControls controls;
  EXPECT_EQ(applyControlChange(controls, 101, 0), ControlEffect::None);
  EXPECT_EQ(applyControlChange(controls, 100, 0), ControlEffect::None);
  EXPECT_EQ(applyControlChange(controls, 6, 5), ControlEffect::BendRange);
}

TEST(ChannelControls, ResetAllRestoresExpressionPedalAndBendButNotVolumeOrPan) {
  ChannelControls controls = afterChanges({{7, 30}, {10, 20}, {11, 50}, {64, 127}});
  applyPitchBend(controls, 0x00, 0x60);
  applyControlChange(controls, 121, 0);
  EXPECT_EQ(controls.expression, 127);
  EXPECT_FALSE(controls.sustain);
  EXPECT_EQ(controls.bend, 8192);
  EXPECT_EQ(controls.volume, 30);
  EXPECT_EQ(controls.pan, 20);
}

TEST(ChannelControls, PitchBendIsFourteenBitsLowFirst) {
  ChannelControls controls;
  applyPitchBend(controls, 0x7F, 0x7F);
  EXPECT_EQ(controls.bend, 16383);
  applyPitchBend(controls, 0x00, 0x00);
  EXPECT_EQ(controls.bend, 0);
  applyPitchBend(controls, 0x01, 0x40);
  EXPECT_EQ(controls.bend, 8193);
}

TEST(GeneralMidiCurves, HalfTheVolumeIsTwelveDecibelsOrSixteenChipSteps) {
  EXPECT_EQ(gmAttenuationDb(100, 127), 0.0);
  EXPECT_NEAR(gmAttenuationDb(50, 127), 12.04, 0.005);
  EXPECT_NEAR(gmAttenuationDb(100, 64), 11.905, 0.005);
  EXPECT_NEAR(gmAttenuationDb(127, 127), -4.15, 0.005);  // louder than the default
  EXPECT_EQ(gmAttenuationDb(0, 127), INFINITY);

  struct Case {
    int volume, expression, steps;
  };
  const Case cases[] = {{100, 127, 0}, {50, 127, 16}, {100, 64, 16}, {50, 64, 32}, {127, 127, -6},
                        {0, 127, 63},  {100, 0, 63},  {10, 127, 53}, {5, 127, 63}};
  for (const Case& c : cases) {
    EXPECT_EQ(fmAttenuationSteps(c.volume, c.expression), c.steps)
        << c.volume << " " << c.expression;
  }

  EXPECT_EQ(gmAmplitudeGain(100, 127), 1.0);  // exactly: a song without controllers is unchanged
  EXPECT_NEAR(20 * std::log10(gmAmplitudeGain(50, 127)), -12.04, 0.005);
  EXPECT_EQ(gmAmplitudeGain(0, 127), 0.0);

  // Against a song's loudest volume of 127 instead of 100.
  EXPECT_EQ(gmAttenuationDb(127, 127, 127), 0.0);
  EXPECT_NEAR(gmAttenuationDb(100, 127, 127), 4.15, 0.005);
  EXPECT_EQ(fmAttenuationSteps(100, 127, 127), 6);
  EXPECT_EQ(gmAmplitudeGain(127, 127, 127), 1.0);
}

TEST(GeneralMidiCurves, TheFullVolumeIsTheSongsLoudestButNeverBelow100AndPansStartCentred) {
  std::array<ChannelControls, 16> channels;
  for (const auto& [loudest, full] : {std::pair{0, 100}, {90, 100}, {100, 100}, {127, 127}}) {
    startGeneralMidi(channels, loudest);
    EXPECT_EQ(channels[0].fullVolume, full) << loudest;
    EXPECT_EQ(channels[15].fullVolume, full) << loudest;
    EXPECT_EQ(channels[9].pan, 64);
  }
}

TEST(GeneralMidiCurves, BendFactorsAreEqualTemperedIntervals) {
  ChannelControls controls;
  EXPECT_EQ(bendFactor(controls), 1.0);
  controls.bend = 12288;  // half way up, range 2: one semitone
  EXPECT_NEAR(440 * bendFactor(controls), 466.16, 0.005);
  controls.bend = 4096;
  EXPECT_NEAR(440 * bendFactor(controls), 415.30, 0.005);
  controls.bend = 0;  // the bottom reaches the whole range
  EXPECT_NEAR(440 * bendFactor(controls), 392.00, 0.005);
  controls.bendRangeCents = 1200;
  controls.bend = 16383;  // the top falls one step short of the range
  EXPECT_NEAR(1200 * std::log2(bendFactor(controls)), 1200, 0.2);
}

TEST(GeneralMidiCurves, PanSidesSplitTheRangeInThirds) {
  const std::pair<int, int> cases[] = {{0, 1},  {42, 1}, {43, 3}, {64, 3},
                                       {84, 3}, {85, 2}, {127, 2}};
  for (const auto& [pan, outputs] : cases) EXPECT_EQ(panOutputs(pan), outputs) << pan;
}

}  // namespace
}  // namespace kelvoran
