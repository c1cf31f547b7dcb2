#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/progress.h"

namespace kelvoran {
namespace {

std::string reported(bool onTerminal) {
  std::FILE* out = std::tmpfile();
  StderrProgressReport report(out, onTerminal);
  report.update(0.5, 1.0);
  report.finish(1.0, 2.0);
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  const std::size_t got = std::fread(text.data(), 1, text.size(), out);
  std::fclose(out);
  text.resize(got);
  return text;
}

// A terminal sees the line rewritten in place; a log gets the last figures once, as a line.
TEST(ProgressReport, CarriageReturnsOnlyOnATerminal) {
  const std::string terminal = reported(true);
  EXPECT_EQ(terminal.find("\rkelvoran: 100.0 % read, "), 0u) << terminal;
  const std::string log = reported(false);
  EXPECT_EQ(log.find("kelvoran: 100.0 % read, "), 0u) << log;
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

// A message said while the line is still being rewritten starts a line of its own; after the
// last figures, or with nothing shown, nothing is added.
TEST(ProgressReport, ALineInFlightIsEndedBeforeAnyOtherMessage) {
  std::FILE* out = std::tmpfile();
  StderrProgressReport report(out, true);
  report.endLine();
  EXPECT_EQ(std::ftell(out), 0);
  report.update(0.1, 1.0);                                      // the first update starts the clock
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the interval of updates
  report.update(0.2, 2.0);
  const long shown = std::ftell(out);
  ASSERT_GT(shown, 0);
  report.endLine();
  report.endLine();
  EXPECT_EQ(std::ftell(out), shown + 1);  // one line break
  std::fclose(out);
}

}  // namespace
}  // namespace kelvoran
