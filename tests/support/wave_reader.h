// Reads back the 16-bit stereo WAV files the audio output writes, and measures them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace kelvoran::test {

struct StereoWave {
  bool valid = false;
  std::string problem;
  int rate = 0;
  std::vector<double> left, right;  // -1 to 1
};

// A canonical 44-byte-header PCM file, 2 channels of 16 bits, whose lengths match its size.
inline StereoWave readStereoWave(const std::string& bytes) {
  StereoWave w;
  auto fail = [&](const char* why) {
    w.problem = why;
    return w;
  };
  if (bytes.size() < 44) return fail("shorter than a header");
  if (bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ") || bytes.compare(36, 4, "data"))
    return fail("not a canonical RIFF/WAVE header");
  if (le(bytes, 4, 4) != bytes.size() - 8) return fail("RIFF length does not match the file");
  if (le(bytes, 40, 4) != bytes.size() - 44) return fail("data length does not match the file");
  if (le(bytes, 16, 4) != 16 || le(bytes, 20, 2) != 1 || le(bytes, 22, 2) != 2 ||
      le(bytes, 34, 2) != 16 || le(bytes, 32, 2) != 4)
    return fail("not 16-bit stereo PCM");
  w.rate = static_cast<int>(le(bytes, 24, 4));
  if (le(bytes, 28, 4) != static_cast<std::uint32_t>(w.rate) * 4) return fail("wrong byte rate");
  for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    w.left.push_back(static_cast<std::int16_t>(le(bytes, at, 2)) / 32768.0);
    w.right.push_back(static_cast<std::int16_t>(le(bytes, at + 2, 2)) / 32768.0);
  }
  w.valid = true;
  return w;
}

// Root mean square of samples [from, to).
inline double rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  if (from >= to) return 0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The fundamental from the rising zero crossings in [from, to), placed between samples by
// linear interpolation; 0 when there are fewer than two.
inline double risingCrossingFrequency(const std::vector<double>& s, std::size_t from,
                                      std::size_t to, int rate) {
  to = std::min(to, s.size());
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

}  // namespace kelvoran::test
