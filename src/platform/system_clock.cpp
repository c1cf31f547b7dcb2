#include "platform/system_clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

namespace kelvoran {

double SystemClock::now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SystemClock::sleepUntil(double deadline) {
  if (!(deadline > now())) return;
  if (!std::isfinite(deadline)) deadline = now() + 1e9;
  timespec until{};
  double whole = 0;
  const double fraction = std::modf(deadline, &whole);
  until.tv_sec = static_cast<time_t>(whole);
  until.tv_nsec = static_cast<long>(fraction * 1e9);
  // An interrupting signal (a stop request) returns early; the caller looks at why.
  ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace kelvoran
