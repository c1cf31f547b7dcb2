// Conversions from floating point to integers: to the nearest, halves to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/program_end.h"

namespace kelvoran {

// Nearest integer, halves to even (relies on the default rounding mode, which nothing changes).
inline double roundHalfEven(double x) { return std::nearbyint(x); }

// Rounds into a signed integer type; a value that does not fit is a run-time failure.
template <class Int>
Int roundInto(double x, const std::string& what) {
  const double r = roundHalfEven(x);
  if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        r <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    fatal(what + " does not fit a " + std::to_string(8 * sizeof(Int)) + "-bit number");
  }
  return static_cast<Int>(r);
}

inline std::int16_t toInt16(double x, const std::string& what) {
  return roundInto<std::int16_t>(x, what);
}

inline std::int32_t toInt32(double x, const std::string& what) {
  return roundInto<std::int32_t>(x, what);
}

}  // namespace kelvoran
