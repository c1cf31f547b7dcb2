// Sample synthesis of the wave-file output: one delta time becomes 8-bit samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pcm/speech_room.h"

namespace kelvoran {

class ChannelState;
struct Instruments;
struct PcmVoices;
struct Speech;
struct SpeechSource;
struct Timing;
struct WaveOutput;

// The waveform values of one note frequency by phase position 0-31415, so that a voice costs
// a table read per sample instead of a sine. Filled piece by piece as phases reach them, with
// exactly the values the formulas give: the sine in double, and floor(sine + 0.5).
struct WaveTable {
  static constexpr int size = 31416;
  static constexpr int pieceSize = 512;
  static constexpr int pieces = (size + pieceSize - 1) / pieceSize;

  float frequency = 0;
  // Allocated on first use and left unset until a piece is filled: its flag says which are.
  std::unique_ptr<double[]> sine;
  std::unique_ptr<double[]> square;  // -1, 0 or 1
  std::array<bool, pieces> sineFilled{};
  std::array<bool, pieces> squareFilled{};
};

struct Mixer {
  std::uint32_t noiseState = 327680;  // 24 bits; never reseeded
  // By the bit pattern of the frequency.
  std::unordered_map<std::uint32_t, std::unique_ptr<WaveTable>> waveTables;
  SpeechRoom speechRoom;  // --clear-speech only; the left side's in a stereo render
  SpeechRoom speechRoomRight;
};

// The next value 0 <= r < 1 of the percussion noise.
float drawNoise(Mixer& mixer);

// What the synthesizer renders from and into: the song's timing, the instrument tables and the
// channels' programs; its voices, tables and output; the speech mixed in.
struct Synth {
  const Timing& timing;
  const Instruments& instruments;
  const ChannelState& channels;
  PcmVoices& pcm;
  Mixer& mixer;
  WaveOutput& wave;
  Speech& speech;
  const SpeechSource& speechSource;
};

// The number of samples a delta time lasts at the current division and tempo.
std::int32_t deltaSamples(const Timing& timing, float deltaTicks);

void renderDelta(const Synth& synth, float deltaTicks);

}  // namespace kelvoran
