#include "speech/clear_speech.h"

#include <algorithm>
#include <cmath>

namespace kelvoran {
namespace {

// At this speech-channel pitch (Hz) the speech sounds as recorded; as without the option.
constexpr double referencePitch = 350;
constexpr float silence = 128;
// The loudest sample of a text's recordings is mixed at this (of 127): overlapping grains may
// add up a little higher.
constexpr float speechPeak = 100;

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
