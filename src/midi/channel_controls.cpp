/*
 * Keeps the controller state of a MIDI channel and derives from it the numbers a voice needs:
 * loudness, pitch factor, vibrato depth and glide time. Control changes and pitch bends are stored
 * in a ChannelControls, and applyControlChange returns a ControlEffect that tells the caller what
 * to act on; nothing here sounds or silences a note. Choosing a registered parameter and entering
 * its data are separate messages, linked by the stored parameter number. The remaining functions
 * only read the state, apart from startGeneralMidi, which prepares all sixteen channels.
 */
#include "midi/channel_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvoran {
namespace {

// MIDI data bytes carry seven bits. The same 127 is the full-scale value by which modulation and
// portamento time are divided.
constexpr int dataMask = 0x7F;
// Values 0-63 mean up or off and 64-127 down or on, for both pedals and the portamento switch.
constexpr int pedalDownFrom = 64;

constexpr int Modulation = 1;
constexpr int PortamentoTime = 5;
constexpr int PortamentoSwitch = 65;
constexpr int SostenutoPedal = 66;
constexpr int Volume = 7;
constexpr int Pan = 10;
constexpr int Expression = 11;
constexpr int DataEntry = 6;
constexpr int DataEntryFine = 38;
constexpr int SustainPedal = 64;
constexpr int NrpnFine = 98;
constexpr int NrpnCoarse = 99;
constexpr int RpnFine = 100;
constexpr int RpnCoarse = 101;
constexpr int AllSoundOff = 120;
constexpr int ResetAllControllers = 121;
constexpr int AllNotesOff = 123;

// The coarse and fine parameter numbers joined into one: 0 and 0 select the pitch bend range.
constexpr int bendRangeParameter = 0;
constexpr int centsPerSemitone = 100;

// Reset All Controllers as General MIDI recommends it: the bend range stays.
void resetAll(ChannelControls& controls) {
  // Volume, pan and portamento time are left alone too. Both pedals are cleared without a pedal-up
  // effect of their own; ResetAll is the one signal the caller gets.
  controls.expression = ChannelControls::defaultExpression;
  controls.sustain = false;
  controls.modulation = 0;
  controls.portamento = false;
  controls.sostenuto = false;
  controls.bend = ChannelControls::bendCentre;
  controls.parameter = ChannelControls::noParameter;
}

// Coarse data sets whole semitones and drops earlier cents, while fine data replaces the cents:
// coarse 2 gives 200, fine 50 then gives 200 / 100 * 100 + 50 = 250. Data for another parameter is
// ignored.
ControlEffect dataEntry(ChannelControls& controls, int controller, int value) {
  if (controls.parameter != bendRangeParameter) return ControlEffect::None;
  if (controller == DataEntry) {
    controls.bendRangeCents = value * centsPerSemitone;
  } else {
    controls.bendRangeCents = controls.bendRangeCents / centsPerSemitone * centsPerSemitone + value;
  }
  return ControlEffect::BendRange;
}

// Reports changes only: a pedal that sends 127 and then 100 goes down once, and the second value
// has no effect.
ControlEffect pedal(ChannelControls& controls, int value) {
  const bool down = value >= pedalDownFrom;
  if (down == controls.sustain) return ControlEffect::None;
  controls.sustain = down;
  return down ? ControlEffect::PedalDown : ControlEffect::PedalUp;
}

ControlEffect sostenutoPedal(ChannelControls& controls, int value) {
  const bool down = value >= pedalDownFrom;
  if (down == controls.sostenuto) return ControlEffect::None;
  controls.sostenuto = down;
  return down ? ControlEffect::SostenutoDown : ControlEffect::SostenutoUp;
}

}  // namespace

// Grows in proportion to the modulation value, from none at 0 to mostVibratoCents at 127.
double vibratoDepthCents(const ChannelControls& controls) {
  return ChannelControls::mostVibratoCents * controls.modulation / dataMask;
}

// A portamento time of 0 gives no glide and 127 the slowest. The portamento switch is not looked
// at here.
double glideSecondsPerOctave(const ChannelControls& controls) {
  return ChannelControls::slowestGlideSeconds * controls.portamentoTime / dataMask;
}

ControlEffect applyControlChange(ChannelControls& controls, int controller, int value) {
  value &= dataMask;
  switch (controller & dataMask) {
    case Volume:
      controls.volume = value;
      return ControlEffect::Loudness;
    case Expression:
      controls.expression = value;
      return ControlEffect::Loudness;
    case Pan:
      controls.pan = value;
      return ControlEffect::Pan;
    case SustainPedal:
      return pedal(controls, value);
    case Modulation:
      controls.modulation = value;
      return ControlEffect::None;  // the FM voices' vibrato reads it as time passes
    case PortamentoTime:
      controls.portamentoTime = value;
      return ControlEffect::None;
    case PortamentoSwitch:
      controls.portamento = value >= pedalDownFrom;
      return ControlEffect::None;
    case SostenutoPedal:
      return sostenutoPedal(controls, value);
    case RpnCoarse:
      // Each half replaces its own seven bits and keeps the other, so the two may arrive in either
      // order; parameter 0 is selected once both have been sent as 0.
      controls.parameter = (value << 7) | (controls.parameter & dataMask);
      return ControlEffect::None;
    case RpnFine:
      controls.parameter = (controls.parameter & ~dataMask) | value;
      return ControlEffect::None;
    case NrpnCoarse:
    case NrpnFine:
      // Deselects the registered parameter, so that data entry meant for an unregistered one
      // cannot change the bend range.
      controls.parameter = ChannelControls::noParameter;
      return ControlEffect::None;
    case DataEntry:
    case DataEntryFine:
      return dataEntry(controls, controller & dataMask, value);
    case ResetAllControllers:
      resetAll(controls);
      return ControlEffect::ResetAll;
    case AllSoundOff:
      // This and All Notes Off leave the stored state as it is; only the returned effect differs.
      return ControlEffect::SoundOff;
    case AllNotesOff:
      return ControlEffect::NotesOff;
    default:
      return ControlEffect::None;
  }
}

void applyPitchBend(ChannelControls& controls, int low, int high) {
  // The high byte supplies the upper seven of 14 bits: low 0 and high 64 give 8192.
  controls.bend = ((high & dataMask) << 7) | (low & dataMask);
}

// General MIDI's default pan is the centre.
void startGeneralMidi(std::array<ChannelControls, 16>& channels, int loudestVolume) {
  constexpr int centre = 64;
  for (ChannelControls& controls : channels) {
    controls.pan = centre;
    // This is the volume that counts as full. Raising it to the song's loudest keeps that volume
    // at a gain of 1 instead of above it, and the default as a lower limit keeps a quiet song from
    // being boosted.
    controls.fullVolume = std::max(ChannelControls::defaultVolume, loudestVolume & dataMask);
  }
}

double gmAttenuationDb(int volume, int expression, int fullVolume) {
  // Silence is an infinite attenuation, returned before a zero could reach the divisions below.
  if (volume <= 0 || expression <= 0) return std::numeric_limits<double>::infinity();
  // The two losses add up. Volume 50 against a full volume of 100 costs 40 * log10(2), about 12
  // dB, and halving the expression costs as much again.
  return 40 * std::log10(static_cast<double>(fullVolume) / volume) +
         40 * std::log10(static_cast<double>(ChannelControls::defaultExpression) / expression);
}

// 40 log10 is the square of the amplitude ratio; in integers the defaults give exactly 1.
double gmAmplitudeGain(int volume, int expression, int fullVolume) {
  const double v = volume;
  const double e = expression;
  const double fullV = fullVolume;
  constexpr double fullE = ChannelControls::defaultExpression;
  // The linear counterpart of gmAttenuationDb: half the volume gives a quarter of the amplitude. A
  // zero volume or expression gives 0 without a special case, but fullVolume must not be zero.
  return (v * v * e * e) / (fullV * fullV * fullE * fullE);
}

double gmAmplitudeGain(const ChannelControls& controls) {
  return gmAmplitudeGain(controls.volume, controls.expression, controls.fullVolume);
}

double bendFactor(const ChannelControls& controls) {
  // The reach is -1 for a bend of 0 and 0 at the centre. The cast keeps the fraction, which a
  // division of integers would lose.
  const double reach = (controls.bend - ChannelControls::bendCentre) /
                       static_cast<double>(ChannelControls::bendCentre);
  // There are 1200 cents to an octave, and each octave doubles the frequency: with a range of 200
  // cents, a reach of -1 gives 2^(-1/6), about 0.891.
  return std::exp2(reach * controls.bendRangeCents / (12.0 * centsPerSemitone));
}

}  // namespace kelvoran
