// Conversions from floating point to integers: to the nearest, halves to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "shell/program_end.h"

namespace kelvoran {

// Nearest integer, halves to even (relies on the default rounding mode, which nothing changes).
inline double roundHalfEven(double x) { return std::nearbyint(x); }

// Rounds into a 16-bit signed integer; a value that does not fit is a run-time failure.
inline std::int16_t toInt16(double x, const std::string& what) {
  const double r = roundHalfEven(x);
  if (!(r >= std::numeric_limits<std::int16_t>::min() &&
        r <= std::numeric_limits<std::int16_t>::max())) {
    fatal(what + " does not fit a 16-bit number");
  }
  return static_cast<std::int16_t>(r);
}

// Rounds into a 32-bit signed integer; a value that does not fit is a run-time failure.
inline std::int32_t toInt32(double x, const std::string& what) {
  const double r = roundHalfEven(x);
  if (!(r >= std::numeric_limits<std::int32_t>::min() &&
        r <= std::numeric_limits<std::int32_t>::max())) {
    fatal(what + " does not fit a 32-bit number");
  }
  return static_cast<std::int32_t>(r);
}

}  // namespace kelvoran
