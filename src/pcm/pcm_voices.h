// The voice table of the software synthesizer.
#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

struct Player;

struct PcmVoice {
  float frequency = 0;  // 0: slot free; otherwise twice the note's pitch in hertz
  std::int16_t channel = 0;
  std::int16_t note = 0;
  std::int16_t level = 0;
  float fade = 0;
  float onset = 0;
  std::int16_t phase = 0;
};

struct PcmVoices {
  std::array<PcmVoice, 513> pcmVoices{};  // slot 0 is never claimed
  double lastNoteFrequency = 0;
  std::int16_t speechPitch = 0;
};

void pcmNoteOn(Player& player, int channel, int note, int velocity);
void pcmNoteOff(Player& player, int channel, int note);

}  // namespace kelvoran
