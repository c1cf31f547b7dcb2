/*
 * Mixes an AudioMixer's sources into one 16-bit stereo block, summing in 32 bits and clamping once
 * all of them are added.
 */
#include "platform/audio_output.h"

#include <algorithm>
#include <limits>

namespace kelvoran {

void AudioMixer::mix(std::vector<std::int16_t>& out, int frames) {
  const std::size_t values = 2 * static_cast<std::size_t>(std::max(frames, 0));
  out.assign(values, 0);
  // A lone source needs no summing and renders straight into the zeroed block.
  if (sources_.size() == 1) {
    sources_.front()->render(out.data(), frames);
    return;
  }
  sum_.assign(values, 0);
  scratch_.resize(values);
  for (AudioSource* source : sources_) {
    std::fill(scratch_.begin(), scratch_.end(), 0);
    source->render(scratch_.data(), frames);
    for (std::size_t i = 0; i < values; ++i) sum_[i] += scratch_[i];
  }
  constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
  // Two sources at 30000 and 10000 sum to 40000, which is written as 32767 instead of wrapping
  // round.
  for (std::size_t i = 0; i < values; ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(sum_[i], low, high));
  }
}

}  // namespace kelvoran
