// A progress line for renders run without a terminal (from a script, with output redirected):
// how much of the MIDI file has been read, the time taken and the speed against real time.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvoran {

struct ProgressReport {
  virtual ~ProgressReport() = default;
  // Called after every event step; shows at most a few lines a second.
  virtual void update(double fractionRead, double secondsRendered) = 0;
  // The render has ended: the last figures stay on their own line.
  virtual void finish(double fractionRead, double secondsRendered) = 0;
};

struct NoProgressReport : ProgressReport {
  void update(double, double) override {}
  void finish(double, double) override {}
};

// The shared stateless instance that services default to.
inline ProgressReport& noProgressReport() {
  static NoProgressReport none;
  return none;
}

// On a terminal, rewrites one line in place ("\r"), at most four times a second; into a file
// or a pipe, where carriage returns would only fill a log, writes the last figures alone.
class StderrProgressReport : public ProgressReport {
 public:
  StderrProgressReport(std::FILE* out, bool onTerminal);
  void update(double fractionRead, double secondsRendered) override;
  void finish(double fractionRead, double secondsRendered) override;
  // Ends a line still being rewritten, so that what is said next starts a line of its own.
  void endLine();

 private:
  void print(double fractionRead, double secondsRendered, double now);
  std::FILE* out_;
  bool onTerminal_;
  bool lineOpen_ = false;
  double start_ = -1;
  double lastShown_ = -1;
};

}  // namespace kelvoran
