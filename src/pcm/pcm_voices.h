// The voice table of the software synthesizer.
#pragma once

#include <array>
#include <cstdint>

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
// channel sets the speech pitch.
void pcmNoteOn(PcmVoices& pcm, const Config& config, int channel, int note, int velocity);
void pcmNoteOff(PcmVoices& pcm, int channel, int note);

}  // namespace kelvoran
