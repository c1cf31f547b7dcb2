#include "speech/clear_speech.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kelvoran {
namespace {

// At this speech-channel pitch (Hz) the speech sounds as recorded; as without the option.
constexpr double referencePitch = 350;
constexpr float silence = 128;
// The loudest sample of a text's recordings is mixed at this (of 127): overlapping grains may
// add up a little higher.
constexpr float speechPeak = 118;

// Mild compression, so that the quieter sounds of a word (most consonants) are not lost under
// the music: each sample's gain is the square root of the text's loudest level over the level
// around it (2:1), at most 12 dB. The level is the RMS over 20 ms around the sample: slower
// than a period, so the gain does not shape the waveform, and quicker than a phoneme.
constexpr double compressionLevelSeconds = 0.020;
constexpr double recordingRate = 22050;  // samples per second, as the wave file is written
constexpr double compressionMostGain = 4;

void compress(std::vector<float>& samples) {
  const auto n = static_cast<long>(samples.size());
  const long half = std::lround(compressionLevelSeconds * recordingRate / 2);
  std::vector<double> energy(samples.size() + 1, 0.0);  // running sum of the squares
  for (std::size_t i = 0; i < samples.size(); ++i) {
    energy[i + 1] = energy[i] + static_cast<double>(samples[i]) * samples[i];
  }
  std::vector<double> level(samples.size());
  double loudest = 0;
  for (long i = 0; i < n; ++i) {
    const long from = std::max(0L, i - half);
    const long to = std::min(n, i + half + 1);
    const auto at = static_cast<std::size_t>(i);
    level[at] = (energy[static_cast<std::size_t>(to)] - energy[static_cast<std::size_t>(from)]) /
                static_cast<double>(to - from);  // mean square
    loudest = std::max(loudest, level[at]);
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // (loudest / level) ^ (1/4) on mean squares is the square root on RMS levels.
    const double gain = level[i] > 0 ? std::sqrt(std::sqrt(loudest / level[i])) : 1;
    samples[i] = static_cast<float>(samples[i] * std::min(gain, compressionMostGain));
  }
}

}  // namespace

SpokenPhoneme analysePhoneme(std::string keptBytes) {
  SpokenPhoneme p;
  p.samples.reserve(keptBytes.size());
  for (const char c : keptBytes) {
    p.samples.push_back(static_cast<float>(static_cast<unsigned char>(c)) - silence);
  }
  p.marks = findPitchMarks(p.samples);
  p.bytes = std::move(keptBytes);
  return p;
}

void startClearSpeech(ClearSpeech& clear) {
  // The marks were found in the recordings as they are: the gain moves slower than a period.
  compress(clear.voice.samples);
  restartPsola(clear.voice);
  float loudest = 0;
  for (const float s : clear.voice.samples) loudest = std::max(loudest, std::abs(s));
  clear.gain = loudest > 0 ? speechPeak / loudest : 0;
}

float nextClearSpeechValue(ClearSpeech& clear, int speechPitch) {
  // Without a pitch the speech stays silent, as it does without the option; its time runs on.
  const double factor = speechPitch > 0 ? speechPitch / referencePitch : 1;
  const std::optional<float> sample = nextPsolaSample(clear.voice, factor);
  clear.sounding = sample && speechPitch > 0;
  if (!clear.sounding) return 0;
  return *sample * clear.gain;
}

}  // namespace kelvoran
