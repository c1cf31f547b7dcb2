// The voice table of the software synthesizer.
#pragma once

#include <array>
#include <cstdint>

#include "midi/channel_controls.h"

namespace kelvoran {

struct Config;

struct PcmVoice {
  float frequency = 0;  // 0: slot free; otherwise twice the note's pitch in hertz
  std::int16_t channel = 0;
  std::int16_t note = 0;
  std::int16_t level = 0;
  float fade = 0;         // decay state, 1 when the note starts
  float onset = 0;        // attack state, 0 when the note starts
  std::int16_t phase = 0;  // waveform position 0-31415; a note-on keeps it
  // General MIDI playback; without it they stay as they are here.
  float gain = 1;            // the amplitude factor of the channel's volume and expression
  double bend = 1;           // the phase step per sample, the factor of the channel's bend
  double phaseFraction = 0;  // how far a bent voice's phase has run past `phase`
  bool held = false;         // its note-off came while the sustain pedal was down
};

struct PcmVoices {
  std::array<PcmVoice, 513> pcmVoices{};  // slot 0 is never claimed
  double lastNoteFrequency = 0;  // F of the latest note-on; 0 until the music begins
  std::int16_t speechPitch = 0;  // hertz of the latest note on the speech channel
};

// F(n): twice the equal-tempered pitch of note n in hertz, A4 (note 69) at 440 Hz; the
// mixer's waveform formula is built for this doubled value.
double noteFrequency(int note);

// A note-on, of any velocity: the note's frequency is kept for the mixer; above velocity 10
// the note takes the lowest free voice, at the configured loudness base, and on the speech
// channel sets the speech pitch. The channel's controls give it its gain and bend.
void pcmNoteOn(PcmVoices& pcm, const Config& config, int channel, int note, int velocity,
               const ChannelControls& controls = {});
// Under the sustain pedal a melodic note-off holds the voice instead.
void pcmNoteOff(PcmVoices& pcm, int channel, int note, const ChannelControls& controls = {});
// General MIDI playback: a controller or the bend of the channel has changed, and its
// sounding voices follow at once (gain, bend), or end (pedal up, all notes off).
void pcmControlChange(PcmVoices& pcm, int channel, ControlEffect effect,
                      const ChannelControls& controls);
void pcmPitchBend(PcmVoices& pcm, int channel, const ChannelControls& controls);

}  // namespace kelvoran
