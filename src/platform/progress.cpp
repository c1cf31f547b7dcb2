/*
 * Turns the figures a render passes in into one status line on a stdio stream, timed by a steady
 * clock. The first call fixes the start time; update drops calls that come too soon or have no
 * terminal, while finish prints regardless and ends the line.
 */
#include "platform/progress.h"

#include <chrono>

namespace kelvoran {
namespace {

constexpr double interval = 0.25;  // seconds between two updates of the line

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

StderrProgressReport::StderrProgressReport(std::FILE* out, bool onTerminal)
    : out_(out), onTerminal_(onTerminal) {}

// The render's time counts from its first event, not from the start of the program.
void StderrProgressReport::update(double fractionRead, double secondsRendered) {
  const double now = seconds();
  if (start_ < 0) start_ = lastShown_ = now;
  // The first call has just set lastShown_ to now, so it prints nothing; the line appears 0.25 s
  // later at the earliest.
  if (!onTerminal_ || now - lastShown_ < interval) return;
  print(fractionRead, secondsRendered, now);
}

void StderrProgressReport::finish(double fractionRead, double secondsRendered) {
  const double now = seconds();
  if (start_ < 0) start_ = now;
  print(fractionRead, secondsRendered, now);
  endLine();
}

void StderrProgressReport::endLine() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
}

void StderrProgressReport::print(double fractionRead, double secondsRendered, double now) {
  lastShown_ = now;
  const double elapsed = now - start_;
  // A finish with no update before it has elapsed 0 and shows speed 0.
  const double speed = elapsed > 0 ? secondsRendered / elapsed : 0;
  std::fprintf(out_, "%skelvoran: %5.1f %% read, %7.1f s elapsed, %8.1f x real time",
               onTerminal_ ? "\r" : "", 100 * fractionRead, elapsed, speed);
  std::fflush(out_);
  lineOpen_ = true;
}

}  // namespace kelvoran
