#include "pcm/speech_room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pcm/wave_files.h"

namespace kelvoran {
namespace {

// The notch is an octave wide or so: the melody is lowered around its note, not only at it.
constexpr double notchQuality = 0.5;
// Around the silence the 8-bit sample reaches from -128 to 127; the speech and the music
// together stay a step inside, off the two values that a clipped sum takes.
constexpr float lowestValue = -127;
constexpr float highestValue = 126;

// Speech above this is bent smoothly towards the highest value, which it never reaches.
constexpr float speechKnee = 104;

constexpr float attackStep = duckDepthDecibels / (duckAttackSeconds * waveSampleRate);
constexpr float releaseStep = duckDepthDecibels / (duckReleaseSeconds * waveSampleRate);

// The cut is half as deep (-9 dB) at about 2 and 4.5 kHz, and 2.4 dB at 1 kHz.
constexpr double presenceQuality = 0.4;

double filter(Biquad& f, double x) {
  const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
  return y;
}

void silence(Biquad& f) {
  f.x1 = 0;
  f.x2 = 0;
  f.y1 = 0;
  f.y2 = 0;
}

// The share of the presence band taken out at the full duck.
const double presenceTaken = 1 - std::pow(10.0, -presenceCutDecibels / 20);

// The speech value, never past the sample's range: a soft knee instead of a clip.
float limitSpeech(float speech) {
  const float size = std::abs(speech);
  if (size <= speechKnee) return speech;
  const float room = highestValue - speechKnee;
  return std::copysign(speechKnee + room * std::tanh((size - speechKnee) / room), speech);
}

}  // namespace

// A band-pass of unit gain at its centre.
Biquad presenceBand() {
  const double w = 2 * std::numbers::pi * presenceCutHz / waveSampleRate;
  const double alpha = std::sin(w) / (2 * presenceQuality);
  const double a0 = 1 + alpha;
  Biquad f;
  f.b0 = alpha / a0;
  f.b1 = 0;
  f.b2 = -alpha / a0;
  f.a1 = -2 * std::cos(w) / a0;
  f.a2 = (1 - alpha) / a0;
  return f;
}

void tuneMelodyNotch(SpeechRoom& room, double hz) {
  if (!(hz > 0) || hz == room.notchHz || hz >= waveSampleRate / 2.0) return;
  room.notchHz = hz;
  const double w = 2 * std::numbers::pi * hz / waveSampleRate;
  const double alpha = std::sin(w) / (2 * notchQuality);
  const double a0 = 1 + alpha;
  Biquad& f = room.notch;
  f.b0 = 1 / a0;
  f.b1 = -2 * std::cos(w) / a0;
  f.b2 = 1 / a0;
  f.a1 = -2 * std::cos(w) / a0;
  f.a2 = (1 - alpha) / a0;
}

float makeRoomForSpeech(SpeechRoom& room, float music, float melody, float speech, bool speaking) {
  const float decibels = speaking ? std::max(-duckDepthDecibels, room.duckDecibels - attackStep)
                                   : std::min(0.0f, room.duckDecibels + releaseStep);
  if (decibels != room.duckDecibels) {
    room.duckDecibels = decibels;
    room.duckGain = std::exp(decibels * (std::numbers::ln10 / 20));
  }
  const float voice = limitSpeech(speech);
  if (room.duckDecibels == 0) {
    // Out of the duck the music passes as it is and the filters rest: they start from silence
    // with the next word, settled within a few milliseconds, while the duck is still shallow.
    silence(room.notch);
    silence(room.presence);
    return voice + std::clamp(music + melody, lowestValue - voice, highestValue - voice);
  }
  // The notch comes in as the music is ducked.
  const double notched = room.notchHz > 0 ? filter(room.notch, melody) : melody;
  const double depth = room.duckDecibels / -duckDepthDecibels;
  const double lowered = melody + depth * (notched - melody);
  // The presence cut: the music less a share of its band (together a peaking cut, -18 dB at
  // the centre).
  const double all = music + lowered;
  const double band = filter(room.presence, all);
  const auto rest = static_cast<float>((all - depth * presenceTaken * band) * room.duckGain);
  return voice + std::clamp(rest, lowestValue - voice, highestValue - voice);
}

}  // namespace kelvoran
