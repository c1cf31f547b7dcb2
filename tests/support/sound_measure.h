// Measurements of rendered sound and register streams that the General MIDI tests read back:
// the 8-bit mono wave file of wave-file mode, the pitch of a tone by its spectral peak, and
// the register writes of a VGM capture with the time of each.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace kelvoran::test {

// The samples of an 8-bit mono RIFF/WAVE file, -1 to 1 around the silence at 128; empty when
// the file is not one.
inline std::vector<double> readMonoWave8(const std::string& bytes) {
  std::vector<double> samples;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || le(bytes, 22, 2) != 1 ||
      le(bytes, 34, 2) != 8) {
    return samples;
  }
  for (std::size_t at = 44; at < bytes.size(); ++at) {
    samples.push_back((static_cast<unsigned char>(bytes[at]) - 128) / 128.0);
  }
  return samples;
}

// The frequency of the strongest component of samples [from, from + 2^k) (the largest power
// of two that fits in `length`): the peak of a Hann-windowed spectrum, placed between its bins
// by a parabola through the logarithms of the three magnitudes around it.
inline double spectralPeakFrequency(const std::vector<double>& s, std::size_t from,
                                    std::size_t length, int rate) {
  std::size_t n = 1;
  while (n * 2 <= length && from + n * 2 <= s.size()) n *= 2;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    x[i] = s[from + i] * hann;
  }
  // Iterative radix-2 transform.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step =
        std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = x[i + k];
        const std::complex<double> v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  std::size_t peak = 1;
  for (std::size_t k = 1; k + 1 < n / 2; ++k) {
    if (std::abs(x[k]) > std::abs(x[peak])) peak = k;
  }
  const double a = std::log(std::abs(x[peak - 1]) + 1e-300);
  const double b = std::log(std::abs(x[peak]) + 1e-300);
  const double c = std::log(std::abs(x[peak + 1]) + 1e-300);
  const double offset = 0.5 * (a - c) / (a - 2 * b + c);
  return (static_cast<double>(peak) + offset) * rate / static_cast<double>(n);
}

// The magnitude of the component at `hertz` in samples [from, from + length): one bin of a
// Hann-windowed transform, normalised so that a sine of amplitude a gives about a / 2.
inline double magnitudeAt(const std::vector<double>& s, std::size_t from, std::size_t length,
                          double hertz, int rate) {
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < length && from + i < s.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / length);
    sum += s[from + i] * hann * std::polar(1.0, -2 * std::numbers::pi * hertz * static_cast<double>(i) / rate);
  }
  return std::abs(sum) / static_cast<double>(length) * 2;
}

// The strongest rate, 1-20 Hz, at which a series sampled `perSecond` times a second swings
// about its mean (a vibrato's in a pitch track, a beat's in a loudness track), found by a
// transform scanned in steps of 0.02 Hz.
inline double strongestSwingHertz(const std::vector<double>& series, double perSecond) {
  double mean = 0;
  for (double v : series) mean += v / static_cast<double>(series.size());
  double best = 0, bestHertz = 0;
  for (double hertz = 1; hertz <= 20; hertz += 0.02) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
      sum += (series[i] - mean) *
             std::polar(1.0, -2 * std::numbers::pi * hertz * static_cast<double>(i) / perSecond);
    }
    if (std::abs(sum) > best) {
      best = std::abs(sum);
      bestHertz = hertz;
    }
  }
  return bestHertz;
}

// How far a frequency is from another, in cents.
inline double centsBetween(double frequency, double reference) {
  return 1200 * std::log2(frequency / reference);
}

// The level of a stretch relative to another, in decibels.
inline double decibels(double level, double reference) {
  return 20 * std::log10(level / reference);
}

// One register write of a VGM capture of the FM chip: the sample (at 44100 Hz) it happened at,
// its array (0 or 1), register and value.
struct RegisterWrite {
  std::int64_t sample;
  int array;
  int reg;
  int value;
  int chip = 0;  // the second chip's writes are AEh and AFh
};

// The writes of a VGM file as the capture writes it (commands 5Eh, 5Fh, AEh, AFh, 61h, 7n and
// 66h).
inline std::vector<RegisterWrite> readVgmWrites(const std::string& bytes) {
  std::vector<RegisterWrite> writes;
  if (bytes.size() < 0x40 || bytes.compare(0, 4, "Vgm ") != 0) return writes;
  std::size_t at = 0x34 + le32(bytes, 0x34);
  std::int64_t sample = 0;
  while (at < bytes.size()) {
    const auto command = static_cast<unsigned char>(bytes[at]);
    if ((command == 0x5E || command == 0x5F || command == 0xAE || command == 0xAF) &&
        at + 2 < bytes.size()) {
      writes.push_back({sample, command & 1, static_cast<unsigned char>(bytes[at + 1]),
                        static_cast<unsigned char>(bytes[at + 2]), command >= 0xAE ? 1 : 0});
      at += 3;
    } else if (command == 0x61 && at + 2 < bytes.size()) {
      sample += static_cast<std::int64_t>(le(bytes, at + 1, 2));
      at += 3;
    } else if (command >= 0x70 && command <= 0x7F) {
      sample += command - 0x70 + 1;
      at += 1;
    } else {
      break;  // 66h, the end, or a command the capture never writes
    }
  }
  return writes;
}

}  // namespace kelvoran::test
