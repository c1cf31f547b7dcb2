#include "speech/speech_assembly.h"

namespace kelvoran {
namespace {

// At this speech-channel pitch (Hz) one speech byte is played per output sample.
static constexpr float referencePitch = 350.0f;
// Both playback counters start again from 0 past this; the file position is kept.
static constexpr float wrapLimit = 30000.0f;

}  // namespace

int nextSpeechByte(Speech& s, int speechPitch) {
  const float rate = static_cast<float>(speechPitch) / referencePitch;
  s.speechTargetPos += rate;
  int result = -1;
  while (s.speechReadPos < s.speechTargetPos) {
    result = s.speechFile.next();
    s.speechReadPos += 1.0f;
  }
  if (s.speechTargetPos > wrapLimit) s.speechTargetPos = 0;
  if (s.speechReadPos > wrapLimit) s.speechReadPos = 0;
  return result;
}

}  // namespace kelvoran
