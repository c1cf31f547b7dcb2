#include "speech/pitch_marks.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace kelvoran {
namespace {

constexpr int shortestPeriod = 44;  // 500 Hz
// A frame's period is found every this many samples (10 ms), over twice the longest period.
constexpr int frameHop = 220;
constexpr int frameLength = 2 * longestPeriod;
// A frame is voiced when it repeats this well at its period (normalised autocorrelation) ...
constexpr double voicedCorrelation = 0.6;
// ... and is louder than this (RMS, of the 8-bit range of 127).
constexpr double voicedLevel = 1.5;
// Of the lags that repeat nearly as well as the best, the shortest is the period, so that
// two periods are not taken for one.
constexpr double octaveTolerance = 0.9;
// Unvoiced marks are 5 ms apart.
constexpr int unvoicedPeriod = 110;

// The period is looked for first in the signal averaged over this many samples, then refined
// at full rate this many lags either side.
constexpr int coarseStep = 4;
constexpr int refineReach = coarseStep;

float at(const std::vector<float>& s, long i) {
  return i >= 0 && i < static_cast<long>(s.size()) ? s[static_cast<std::size_t>(i)] : 0.0f;
}

// The normalised autocorrelation at `lag` of the `length` samples from `from`.
double correlation(const std::vector<float>& s, long from, long length, int lag) {
  double cross = 0;
  double first = 0;
  double second = 0;
  for (long i = from; i + lag < from + length; ++i) {
    const double a = at(s, i);
    const double b = at(s, i + lag);
    cross += a * b;
    first += a * a;
    second += b * b;
  }
  return first > 0 && second > 0 ? cross / std::sqrt(first * second) : 0;
}

// The lag from `shortest` to `longest` where the frame repeats best, preferring the shortest of
// those that repeat nearly as well; 0 with the correlation there.
struct Repeat {
  int lag = 0;
  double correlation = 0;
};

Repeat bestRepeat(const std::vector<float>& s, long from, long length, int shortest, int longest) {
  std::vector<double> r(static_cast<std::size_t>(longest + 2), 0.0);
  double best = 0;
  for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
    r[static_cast<std::size_t>(lag)] = correlation(s, from, length, lag);
    if (lag >= shortest && lag <= longest) best = std::max(best, r[static_cast<std::size_t>(lag)]);
  }
  for (int lag = shortest; lag <= longest; ++lag) {
    const auto i = static_cast<std::size_t>(lag);
    if (r[i] >= octaveTolerance * best && r[i] >= r[i - 1] && r[i] >= r[i + 1]) return {lag, r[i]};
  }
  return {};
}

// The period of the frame starting at `from`, or 0 when it is not voiced. `coarse` is the
// signal averaged over coarseStep samples.
int framePeriod(const std::vector<float>& s, const std::vector<float>& coarse, long from) {
  double energy = 0;
  for (long i = from; i < from + frameLength; ++i) energy += at(s, i) * at(s, i);
  if (std::sqrt(energy / frameLength) < voicedLevel) return 0;
  const Repeat rough = bestRepeat(coarse, from / coarseStep, frameLength / coarseStep,
                                  shortestPeriod / coarseStep, longestPeriod / coarseStep);
  if (rough.lag == 0) return 0;
  const int centre = rough.lag * coarseStep;
  const Repeat fine =
      bestRepeat(s, from, frameLength, std::max(shortestPeriod, centre - refineReach),
                 std::min(longestPeriod, centre + refineReach));
  return fine.correlation >= voicedCorrelation ? fine.lag : 0;
}

long peakIn(const std::vector<float>& s, long from, long to) {
  long best = from;
  for (long i = from; i < to; ++i) {
    if (at(s, i) > at(s, best)) best = i;
  }
  return best;
}

// The mark that follows `last` (none: the recording's start), `position` samples in.
PitchMark nextMark(const std::vector<float>& s, const std::vector<int>& periods,
                   const PitchMark* last, long position) {
  const long n = static_cast<long>(s.size());
  const auto frame = static_cast<std::size_t>(
      std::min<long>((position + frameHop / 2) / frameHop, static_cast<long>(periods.size()) - 1));
  const int period = periods[frame];
  if (period == 0) return {static_cast<int>(position), unvoicedPeriod, false};
  // Within a voiced stretch the next peak lies about a period on; at its start, the first
  // peak of a period. Marks are never closer than half a period.
  const bool within = last != nullptr && last->voiced;
  long from = within ? position - period / 4 : position;
  if (last != nullptr) from = std::max(from, static_cast<long>(last->position) + period / 2);
  const long to = std::min(n, within ? position + period / 4 + 1 : position + period);
  if (from >= to) return {static_cast<int>(std::min(position, n - 1)), period, true};
  return {static_cast<int>(peakIn(s, from, to)), period, true};
}

}  // namespace

std::vector<PitchMark> findPitchMarks(const std::vector<float>& samples) {
  const long n = static_cast<long>(samples.size());
  std::vector<float> coarse(samples.size() / coarseStep + 1, 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) coarse[i / coarseStep] += samples[i] / coarseStep;
  std::vector<int> periods;  // by frame, centred on frame * frameHop
  for (long centre = 0; centre < n + frameHop; centre += frameHop) {
    periods.push_back(framePeriod(samples, coarse, centre - frameLength / 2));
  }
  std::vector<PitchMark> marks;
  long position = 0;
  while (position < n) {
    const PitchMark mark = nextMark(samples, periods, marks.empty() ? nullptr : &marks.back(),
                                    position);
    assert(mark.position < n && (marks.empty() || mark.position > marks.back().position));
    marks.push_back(mark);
    position = mark.position + mark.period;
  }
  return marks;
}

}  // namespace kelvoran
