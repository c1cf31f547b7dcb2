#include "speech/clear_speech.h"

namespace kelvoran {
namespace {

// At this speech-channel pitch (Hz) the speech sounds as recorded; as without the option.
constexpr double referencePitch = 350;
constexpr float silence = 128;
constexpr float byteScale = 2;  // a speech byte's weight in the mix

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

float nextClearSpeechValue(ClearSpeech& clear, int speechPitch) {
  // Without a pitch the speech stays silent, as it does without the option; its time runs on.
  const double factor = speechPitch > 0 ? speechPitch / referencePitch : 1;
  const std::optional<float> sample = nextPsolaSample(clear.voice, factor);
  if (!sample || speechPitch <= 0) return 0;
  return *sample * byteScale;
}

}  // namespace kelvoran
