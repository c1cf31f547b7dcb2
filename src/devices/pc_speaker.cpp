#include "devices/pc_speaker.h"

#include <cmath>

#include "common/config.h"
#include "common/rounding.h"
#include "midi/speaker_time.h"
#include "platform/tone_generator.h"

namespace kelvoran {
namespace {

// Tones, in clock ticks of 1/18.2 s:
constexpr float melodyTicks = 0.4f;    // about 22 ms
constexpr int drumHertz = 2000;        // every drum note is the same short high click
constexpr float drumTicks = 0.2f;      // about 11 ms
constexpr double lowestHertz = 36;     // not above this: no tone at all
// The time a melodic tone's request has already waited for the one before it (1/45 s), made
// up in the next wait.
constexpr float toneCompensation = 0.0222222228f;

}  // namespace

bool speakerNoteOn(ToneGenerator& tones, Timing& timing, int voiceCount, double frequency,
                   int channel) {
  if (!(frequency > lowestHertz)) return false;
  if (channel == drumChannelIndex) {
    tones.request(drumHertz, drumTicks);
    return true;
  }
  if (cutsToneInProgress(voiceCount)) tones.request(0, 0);
  tones.request(static_cast<int>(roundHalfEven(frequency)), melodyTicks);
  setWaitCompensation(timing, toneCompensation);
  return true;
}

double foldedNoteFrequency(int note) {
  double x = note;
  while (x >= 84) x -= 12;
  return 440.0 / 32 * std::exp2((x - 9) / 12);
}

}  // namespace kelvoran
