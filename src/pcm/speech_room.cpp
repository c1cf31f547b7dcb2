#include "pcm/speech_room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pcm/wave_files.h"

namespace kelvoran {
namespace {

// The notch is an octave wide or so: the melody is lowered around its note, not only at it.
constexpr double notchQuality = 1.0;
// Around the silence the 8-bit sample reaches from -128 to 127.
constexpr float lowestValue = -128;
constexpr float highestValue = 127;

constexpr float attackStep = duckDepthDecibels / (duckAttackSeconds * waveSampleRate);
constexpr float releaseStep = duckDepthDecibels / (duckReleaseSeconds * waveSampleRate);

double notch(SpeechRoom& r, double x) {
  const double y = r.b0 * x + r.b1 * r.x1 + r.b2 * r.x2 - r.a1 * r.y1 - r.a2 * r.y2;
  r.x2 = r.x1;
  r.x1 = x;
  r.y2 = r.y1;
  r.y1 = y;
  return y;
}

}  // namespace

void tuneMelodyNotch(SpeechRoom& room, double hz) {
  if (!(hz > 0) || hz == room.notchHz || hz >= waveSampleRate / 2.0) return;
  room.notchHz = hz;
  const double w = 2 * std::numbers::pi * hz / waveSampleRate;
  const double alpha = std::sin(w) / (2 * notchQuality);
  const double a0 = 1 + alpha;
  room.b0 = 1 / a0;
  room.b1 = -2 * std::cos(w) / a0;
  room.b2 = 1 / a0;
  room.a1 = -2 * std::cos(w) / a0;
  room.a2 = (1 - alpha) / a0;
}

float makeRoomForSpeech(SpeechRoom& room, float music, float melody, float speech, bool speaking) {
  room.duckDecibels = speaking ? std::max(-duckDepthDecibels, room.duckDecibels - attackStep)
                               : std::min(0.0f, room.duckDecibels + releaseStep);
  // The notch comes in as the music is ducked; it runs all the time, so that it is settled.
  const double notched = room.notchHz > 0 ? notch(room, melody) : melody;
  const double depth = room.duckDecibels / -duckDepthDecibels;
  const double lowered = melody + depth * (notched - melody);
  const double gain = room.duckDecibels == 0 ? 1 : std::pow(10.0, room.duckDecibels / 20.0);
  const float voice = std::clamp(speech, lowestValue, highestValue);
  const auto rest = static_cast<float>((music + lowered) * gain);
  return voice + std::clamp(rest, lowestValue - voice, highestValue - voice);
}

}  // namespace kelvoran
