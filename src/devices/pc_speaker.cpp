#include "devices/pc_speaker.h"

#include <cmath>

#include "common/config.h"
#include "common/rounding.h"
#include "midi/speaker_time.h"
#include "platform/tone_generator.h"

namespace kelvoran {
namespace {

constexpr int drumHertz = 2000;     // every drum note is the same short high click
constexpr double lowestHertz = 36;  // not above this: no tone at all

}  // namespace

bool speakerNoteOn(ToneGenerator& tones, Timing& timing, int voiceCount, double frequency,
                   int channel) {
  if (!(frequency > lowestHertz)) return false;
  if (channel == drumChannelIndex) {
    tones.request(drumHertz, SpeakerRequest::drumTicks);
    return true;
  }
  if (cutsToneInProgress(voiceCount)) tones.request(0, 0);
  tones.request(static_cast<int>(roundHalfEven(frequency)), SpeakerRequest::melodyTicks);
  setWaitCompensation(timing, SpeakerRequest::compensationSeconds);
  return true;
}

double foldedNoteFrequency(int note) {
  double x = note;
  while (x >= 84) x -= 12;
  return 440.0 / 32 * std::exp2((x - 9) / 12);
}

}  // namespace kelvoran
