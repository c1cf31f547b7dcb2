// Pitch marks of a speech recording: one per period where the voice is voiced, at the peak of
// that period, and evenly spaced where it is not. Pitch-synchronous overlap-add cuts its
// grains around them.
#pragma once

#include <vector>

namespace kelvoran {

struct PitchMark {
  int position = 0;  // sample index in the recording
  int period = 0;    // samples to the next mark: the local period, or the unvoiced spacing
  bool voiced = false;
};

// The longest period a mark takes (the lowest voice looked for, 60 Hz at 22050 samples per
// second); grains reach this far either side of their mark at most.
inline constexpr int longestPeriod = 367;

// The marks of samples centred on 0, found by the normalised autocorrelation of short frames.
// Every sample lies within a period of some mark, so nothing of the recording is left out.
std::vector<PitchMark> findPitchMarks(const std::vector<float>& samples);

}  // namespace kelvoran
