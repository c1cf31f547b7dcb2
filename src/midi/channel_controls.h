// The controllers of one MIDI channel under General MIDI playback (-g): volume, expression,
// pan, the sustain pedal and pitch bend with its range. Without -g nothing here is read.
//
//   controller             number       effect
//   volume                 7            loudness (default 100)
//   expression             11           loudness (default 127)
//   pan                    10           the side (the centre until the first)
//   modulation wheel       1            FM vibrato: up to +-50 cents at 127, 5.5 Hz
//   portamento time        5            the glide's time: 2 s an octave at 127, linear, 0 none
//   portamento switch      65           on at 64 and above: a note glides from the last one
//   sustain pedal          64           down at 64 and above: note-offs are held
//   sostenuto pedal        66           down at 64 and above: the notes sounding then are held
//   RPN select             101, 100     0, 0 selects the bend range
//   NRPN select            99, 98       deselects the RPN, so its data changes nothing here
//   data entry             6, 38        the selected RPN's semitones and cents
//   reset all controllers  121          expression, pedal, bend and the RPN selection
//   all sound off          120          the channel's notes end at once
//   all notes off          123          note-offs for the channel's notes (the pedals hold them)
// Every other controller is read and ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kelvoran {

struct ChannelControls {
  static constexpr int defaultVolume = 100;
  static constexpr int defaultExpression = 127;
  static constexpr int bendCentre = 8192;
  static constexpr int defaultBendRangeCents = 200;
  static constexpr int noParameter = 0x3FFF;  // the null RPN, 7Fh 7Fh

  int volume = defaultVolume;
  int expression = defaultExpression;
  std::optional<int> pan;  // 0-127; none without General MIDI playback
  static constexpr double mostVibratoCents = 50;
  static constexpr double vibratoHertz = 5.5;
  static constexpr double slowestGlideSeconds = 2;  // an octave at portamento time 127

  bool sustain = false;
  bool sostenuto = false;
  int modulation = 0;      // 0-127
  int portamentoTime = 0;  // 0-127
  bool portamento = false;
  int bend = bendCentre;  // 0-16383
  int bendRangeCents = defaultBendRangeCents;
  int parameter = noParameter;  // the selected RPN: number 101 << 7 | number 100
  // The volume that plays at the level of a song without controllers: the song's loudest,
  // and at least the default, so that no channel is ever made louder than that level.
  int fullVolume = defaultVolume;
};

// General MIDI playback begins: every channel's pan at the centre, and its full volume from
// the loudest volume the song sets (0 for none).
void startGeneralMidi(std::array<ChannelControls, 16>& channels, int loudestVolume);

// What a controller changed, so that a device knows what to redo for the channel.
enum class ControlEffect : std::uint8_t {
  None,      // ignored, or only remembered for later (a parameter selection)
  Loudness,  // volume or expression
  Pan,
  PedalDown,
  PedalUp,    // the held note-offs are due now
  BendRange,  // a bent channel's pitch moves with it
  ResetAll,   // loudness, pedal up and bend at once
  SostenutoDown,  // the notes sounding now are held
  SostenutoUp,    // those it held whose note-offs came are due now
  NotesOff,   // all notes off: the note-offs of the channel's notes, which the pedals hold
  SoundOff,   // all sound off: the channel's notes end at once
};

// Hands a device the effects of a control change one at a time, so that a device's switch
// over them has no case for ResetAll: reset all controllers is the pedal let up, then the
// loudness, then the bend range.
template <typename Apply>
void forEachEffect(ControlEffect effect, Apply apply) {
  if (effect != ControlEffect::ResetAll) {
    apply(effect);
    return;
  }
  for (const ControlEffect each :
       {ControlEffect::PedalUp, ControlEffect::Loudness, ControlEffect::BendRange}) {
    apply(each);
  }
}

// Applies a control change; data bytes are taken as 7-bit values.
ControlEffect applyControlChange(ChannelControls& controls, int controller, int value);

// The vibrato's depth the modulation wheel sets, in cents either way: 50 x wheel / 127.
double vibratoDepthCents(const ChannelControls& controls);
// A glide's time per octave the portamento time sets: 2 s x time / 127.
double glideSecondsPerOctave(const ChannelControls& controls);

// Applies a pitch-bend message from its two data bytes, low seven bits first.
void applyPitchBend(ChannelControls& controls, int low, int high);

// The attenuation General MIDI gives volume and expression, in decibels:
// 40 log10(full / volume) + 40 log10(127 / expression), with the full volume 100 unless the
// song goes louder. 0 at the defaults; negative above the full volume; infinite at 0.
double gmAttenuationDb(int volume, int expression,
                       int fullVolume = ChannelControls::defaultVolume);

// The same as an amplitude factor: exactly 1 at the defaults, 0 at volume or expression 0.
double gmAmplitudeGain(int volume, int expression, int fullVolume = ChannelControls::defaultVolume);

// The same for a channel's controls.
double gmAmplitudeGain(const ChannelControls& controls);

// The factor the bend multiplies a frequency by: 2^(semitones / 12), where the bend reaches
// its range at the ends. Exactly 1 at the centre.
double bendFactor(const ChannelControls& controls);

}  // namespace kelvoran
