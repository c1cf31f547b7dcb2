// The fundamental of a stretch of sound: the highest frequency of which every strong partial
// of its spectrum is a whole multiple. It is the frequency the sound repeats at, which an FM
// voice may not carry itself (a carrier at 7 times the note, modulated at 10 times, has
// partials at 3, 7, 13, 17, ... times and so the note as its fundamental).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace kelvoran::test {

inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

struct Spectrum {
  std::vector<double> hertz;  // the strong partials, each placed between bins by a parabola
  std::vector<double> decibels;
};

// The partials of samples [from, from + size) (size a power of two) within 24 dB of the
// strongest, through a Hann window, up to maxHz.
inline Spectrum partialsOf(const std::vector<double>& s, std::size_t from, std::size_t size,
                           int rate, double maxHz) {
  Spectrum out;
  if (from + size > s.size()) return out;
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(size));
    a[i] = s[from + i] * hann;
  }
  fft(a);
  const double binHz = static_cast<double>(rate) / static_cast<double>(size);
  const auto top = std::min(size / 2 - 1, static_cast<std::size_t>(maxHz / binHz));
  std::vector<double> db(top + 2);
  for (std::size_t k = 0; k < db.size(); ++k) db[k] = 20 * std::log10(std::abs(a[k]) + 1e-12);
  const double loudest = *std::max_element(db.begin() + 1, db.end());
  for (std::size_t k = 2; k <= top; ++k) {
    if (db[k] < loudest - 24 || db[k] <= db[k - 1] || db[k] < db[k + 1]) continue;
    const double bend = db[k - 1] - 2 * db[k] + db[k + 1];
    const double shift = bend != 0 ? 0.5 * (db[k - 1] - db[k + 1]) / bend : 0;
    const double hertz = (static_cast<double>(k) + shift) * binHz;
    // A swelling or fading partial shows as two peaks a few bins apart: one partial between.
    if (!out.hertz.empty() && hertz - out.hertz.back() < 3 * binHz) {
      const double before = std::pow(10, out.decibels.back() / 10);
      const double here = std::pow(10, db[k] / 10);
      out.hertz.back() = (out.hertz.back() * before + hertz * here) / (before + here);
      out.decibels.back() = std::max(out.decibels.back(), db[k]);
      continue;
    }
    out.hertz.push_back(hertz);
    out.decibels.push_back(db[k]);
  }
  return out;
}

// The highest frequency, down to minHz, of which every partial lies near a whole multiple (the
// strongest partial divided by 1, 2, 3, ... in turn); 0 when none. A partial may be off by
// `binHz` (how finely the spectrum places it) plus 0.6 % (10 cents, for vibrato), and no more
// than a third of the spacing of the multiples, without which a noise would fit.
inline double commonFundamental(const Spectrum& partials, double minHz, double binHz) {
  if (partials.hertz.empty()) return 0;
  const auto strongest = static_cast<std::size_t>(
      std::max_element(partials.decibels.begin(), partials.decibels.end()) -
      partials.decibels.begin());
  for (int k = 1;; ++k) {
    const double f = partials.hertz[strongest] / k;
    if (f < minHz) return 0;
    // The multiples of f the partials sit on, fitted to them all at once.
    double sumHarmonic = 0, sumHertz = 0;
    bool fits = true;
    for (double p : partials.hertz) {
      if (p < minHz) continue;  // below the range looked at: a slow swell, not a partial
      const double n = std::round(p / f);
      const double tolerance = binHz + 0.006 * p;
      // Where that tolerance spans a third of the spacing, any noise would fit.
      if (n < 1 || std::abs(p - n * f) > tolerance || tolerance > f / 3) {
        fits = false;
        break;
      }
      sumHarmonic += n * n;
      sumHertz += n * p;
    }
    if (fits) return sumHertz / sumHarmonic;
  }
}

// How far the frequency is from the one expected, in cents.
inline double centsFrom(double hertz, double expected) {
  return 1200 * std::log2(hertz / expected);
}

}  // namespace kelvoran::test
