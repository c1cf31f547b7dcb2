#include "platform/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace kelvoran
