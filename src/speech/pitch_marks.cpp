#include "speech/pitch_marks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace kelvoran {
namespace {

constexpr int shortestPeriod = 44;  // 500 Hz
// A frame's period is found every this many samples (10 ms); its loudness is taken over twice
// the longest period.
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

// A signal with silence either side, as far as a frame's correlations reach, and the running
// sum of its squares, so that a stretch's energy takes one subtraction. The recordings' samples
// are whole numbers (the coarse signal's, quarters): every sum here is exact, whatever the
// order of adding.
class PaddedSignal {
 public:
  static constexpr long reach = 2 * longestPeriod + frameHop;

  explicit PaddedSignal(const std::vector<float>& s)
      : values_(s.size() + 2 * reach, 0.0f), squares_(values_.size() + 1, 0.0) {
    std::copy(s.begin(), s.end(), values_.begin() + reach);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      squares_[i + 1] = squares_[i] + static_cast<double>(values_[i]) * values_[i];
    }
  }

  // The samples from index `from` of the signal on (from >= -reach).
  const float* from(long from) const {
    assert(from >= -reach && from + reach <= static_cast<long>(values_.size()));
    return values_.data() + (from + reach);
  }
  // The sum of the squares of the samples [from, to).
  double energy(long from, long to) const {
    assert(from >= -reach && from <= to && to + reach < static_cast<long>(squares_.size()));
    return squares_[static_cast<std::size_t>(to + reach)] -
           squares_[static_cast<std::size_t>(from + reach)];
  }

 private:
  std::vector<float> values_;
  std::vector<double> squares_;
};

// How well the stretch around `centre` repeats `lag` samples on (normalised correlation), over
// `window` samples: the longest period is long enough that a formant's ringing does not pass
// for a period, and short enough that a voice whose pitch glides still repeats well.
double correlation(const PaddedSignal& s, long centre, int lag, int window) {
  const long start = centre - (window + lag) / 2;
  const float* a = s.from(start);
  const float* b = s.from(start + lag);
  // Four sums side by side, which the processor adds at once (exact, as said above).
  std::array<double, 4> sums{};
  int i = 0;
  for (; i + 4 <= window; i += 4) {
    for (int k = 0; k < 4; ++k) sums[k] += static_cast<double>(a[i + k]) * b[i + k];
  }
  for (; i < window; ++i) sums[0] += static_cast<double>(a[i]) * b[i];
  const double cross = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  const double first = s.energy(start, start + window);
  const double second = s.energy(start + lag, start + lag + window);
  return first > 0 && second > 0 ? cross / std::sqrt(first * second) : 0;
}

struct Repeat {
  int lag = 0;  // 0: none
  double correlation = 0;
};

// The lag from `shortest` to `longest` where the stretch around `centre` repeats best; with
// `preferShort`, the shortest of the peaks that repeat nearly as well. `step` is how many
// samples of the recording one of `s` stands for.
Repeat bestRepeat(const PaddedSignal& s, long centre, int shortest, int longest, int step,
                  bool preferShort) {
  std::vector<double> r(static_cast<std::size_t>(longest + 2), 0.0);
  Repeat best;
  for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
    const double c = correlation(s, centre, lag, longestPeriod / step);
    r[static_cast<std::size_t>(lag)] = c;
    if (lag >= shortest && lag <= longest && c > best.correlation) best = {lag, c};
  }
  if (!preferShort) return best;
  for (int lag = shortest; lag < best.lag; ++lag) {
    const auto i = static_cast<std::size_t>(lag);
    if (r[i] >= octaveTolerance * best.correlation && r[i] >= r[i - 1] && r[i] >= r[i + 1]) {
      return {lag, r[i]};
    }
  }
  return best;
}

// The period of the frame starting at `from`, or 0 when it is not voiced. `coarse` is the
// signal averaged over coarseStep samples.
int framePeriod(const PaddedSignal& s, const PaddedSignal& coarse, long from) {
  const double energy = s.energy(from, from + frameLength);
  if (std::sqrt(energy / frameLength) < voicedLevel) return 0;
  const long centre = from + frameLength / 2;
  const Repeat rough = bestRepeat(coarse, centre / coarseStep, shortestPeriod / coarseStep,
                                  longestPeriod / coarseStep, coarseStep, true);
  if (rough.lag == 0) return 0;
  const int guess = rough.lag * coarseStep;
  const Repeat fine = bestRepeat(s, centre, std::max(shortestPeriod, guess - refineReach),
                                 std::min(longestPeriod, guess + refineReach), 1, false);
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
  const PaddedSignal padded(samples);
  const PaddedSignal paddedCoarse(coarse);
  std::vector<int> periods;  // by frame, centred on frame * frameHop
  for (long centre = 0; centre < n + frameHop; centre += frameHop) {
    periods.push_back(framePeriod(padded, paddedCoarse, centre - frameLength / 2));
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
