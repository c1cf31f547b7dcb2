#include "speech/psola.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace kelvoran {
namespace {

// Grains are laid down this far ahead of the sample given, so that each sample has all the
// grains that reach it (a mark reaches at most a period and a quarter either side); the
// output keeps as much room before and after the speech.
constexpr std::size_t margin = 2 * longestPeriod;

// The analysis mark nearest `centre`, searched forward from the last one (grains move forward).
std::size_t markNear(const PsolaVoice& v, double centre) {
  std::size_t i = v.nearestMark;
  while (i + 1 < v.marks.size() &&
         std::abs(v.marks[i + 1].position - centre) <= std::abs(v.marks[i].position - centre)) {
    ++i;
  }
  return i;
}

// How far the mark reaches back and on: to the marks either side, so that at the recorded pitch
// the windows of neighbouring grains add up to exactly 1; at the ends, its own period.
int reachBack(const PsolaVoice& v, std::size_t i) {
  return i == 0 ? v.marks[i].period : v.marks[i].position - v.marks[i - 1].position;
}
int reachOn(const PsolaVoice& v, std::size_t i) {
  return i + 1 == v.marks.size() ? v.marks[i].period : v.marks[i + 1].position - v.marks[i].position;
}

// Lays down the grain of the mark nearest the next grain's place; returns the spacing to the
// one after it.
double layGrain(PsolaVoice& v, double factor) {
  const std::size_t i = markNear(v, v.nextGrain);
  v.nearestMark = i;
  const PitchMark& mark = v.marks[i];
  const int back = reachBack(v, i);
  const int on = reachOn(v, i);
  const long source = mark.position;
  const long target = std::lround(v.nextGrain) + static_cast<long>(margin);
  // Grains closer than at the recorded pitch overlap more: each is scaled so that the windows
  // still add up to 1 on average. Further apart they are left as they are (dips between them
  // rather than peaks above the recording's own).
  const double scale = mark.voiced && factor > 1 ? 1 / factor : 1;
  const long samples = static_cast<long>(v.samples.size());
  const long outSize = static_cast<long>(v.out.size());
  for (long k = 1 - back; k < on; ++k) {
    const long from = source + k;
    const long to = target + k;
    if (from < 0 || from >= samples || to < 0 || to >= outSize) continue;
    const double width = k < 0 ? back : on;
    const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) / width);
    v.out[static_cast<std::size_t>(to)] +=
        static_cast<float>(v.samples[static_cast<std::size_t>(from)] * window * scale);
  }
  return mark.voiced ? on / factor : on;
}

}  // namespace

void appendToPsola(PsolaVoice& voice, const std::vector<float>& samples,
                   const std::vector<PitchMark>& marks) {
  const int offset = static_cast<int>(voice.samples.size());
  voice.samples.insert(voice.samples.end(), samples.begin(), samples.end());
  for (PitchMark mark : marks) {
    mark.position += offset;
    voice.marks.push_back(mark);
  }
}

void restartPsola(PsolaVoice& voice) {
  voice.out.assign(voice.samples.size() + 2 * margin, 0.0f);
  voice.played = 0;
  voice.nearestMark = 0;
  voice.nextGrain = voice.marks.empty() ? 0 : voice.marks.front().position;
}

std::optional<float> nextPsolaSample(PsolaVoice& voice, double factor) {
  assert(factor > 0);
  if (voice.played >= voice.samples.size()) return std::nullopt;
  while (!voice.marks.empty() && voice.nextGrain < static_cast<double>(voice.samples.size()) &&
         voice.nextGrain <= static_cast<double>(voice.played + margin)) {
    voice.nextGrain += layGrain(voice, factor);
  }
  return voice.out[voice.played++ + margin];
}

}  // namespace kelvoran
