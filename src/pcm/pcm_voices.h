// The voice table of the software synthesizer.
#pragma once

#include <array>
#include <cstdint>

#include "midi/channel_controls.h"

namespace kelvoran {

struct Player;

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

// The channel's controllers set the new voice's gain and bend, and the pedal holds a
// note-off (but not a drum's); without General MIDI playback they are the defaults.
void pcmNoteOn(Player& player, int channel, int note, int velocity,
               const ChannelControls& controls = {});
void pcmNoteOff(Player& player, int channel, int note, const ChannelControls& controls = {});
// A controller of the channel has changed: its sounding voices follow at once.
void pcmControlChange(PcmVoices& pcm, int channel, ControlEffect effect,
                      const ChannelControls& controls);
void pcmPitchBend(PcmVoices& pcm, int channel, const ChannelControls& controls);

}  // namespace kelvoran
