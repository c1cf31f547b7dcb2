// The register capture as a VGM file.
#include "platform/vgm_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using test::le;

// Taking ints lets the callers write values such as 0xFF without a cast. Each value becomes one
// char, and zero bytes are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(VgmCapture, TheHeaderDescribesAVersion151FileForAYmf262) {
  test::TempDir dir;
  VgmCapture vgm(dir.path() / "x.vgm");
  vgm.write(0x105, 0x01);
  vgm.wait(44100);
  ASSERT_EQ(vgm.close(), "");
  const std::string file = dir.read("x.vgm");
  ASSERT_EQ(file.size(), 0x80u + 3 + 3 + 1);  // write, wait, end
  EXPECT_EQ(file.substr(0, 4), "Vgm ");
  // This field counts from its own position: the file is 87h bytes long, so it holds 83h.
  EXPECT_EQ(le(file, 0x04, 4), file.size() - 4);
  EXPECT_EQ(le(file, 0x08, 4), 0x151u);
  EXPECT_EQ(le(file, 0x18, 4), 44100u);        // samples in all
  EXPECT_EQ(le(file, 0x34, 4) + 0x34, 0x80u);  // commands follow the header
  EXPECT_EQ(le(file, 0x5C, 4), 14318180u);     // YMF262 clock
  EXPECT_EQ(le(file, 0x50, 4), 0u);            // and no other chip
  EXPECT_EQ(le(file, 0x0C, 4), 0u);
  EXPECT_EQ(file.back(), '\x66');
}

TEST(VgmCapture, WritesGoToTheirPortAndWaitsAreMergedAndSplitToFit) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> waits;  // made after one write of register 20h, before 1B0h
    std::string commands;             // between the two writes
  };
  // A wait of 1 to 16 samples is the single byte 70h + n - 1. A longer one is 61h and a 16-bit
  // count, low byte first: 441 + 441 + 0 = 882 = 0372h gives 72 03. One command holds at most
  // 65535, so 70000 leaves 4465 = 1171h for a second, and 65536 leaves 1, which takes the short
  // form.
  const Case cases[] = {
      {"no wait", {}, ""},
      {"one sample", {1}, bytes({0x70})},
      {"sixteen samples", {16}, bytes({0x7F})},
      {"seventeen", {17}, bytes({0x61, 0x11, 0x00})},
      {"waits in a row are one", {441, 441, 0}, bytes({0x61, 0x72, 0x03})},
      {"longer than a wait holds", {70000}, bytes({0x61, 0xFF, 0xFF, 0x61, 0x71, 0x11})},
      {"a remainder of one", {65536}, bytes({0x61, 0xFF, 0xFF, 0x70})},
  };
  for (const Case& c : cases) {
    VgmCapture vgm("unused.vgm");
    vgm.write(0x20, 0x21);
    for (auto w : c.waits) vgm.wait(w);
    vgm.write(0x1B0, 0x32);
    // Registers below 100h use command 5Eh and those from 100h use 5Fh, followed by the low byte
    // of the register, so 1B0h becomes 5F B0.
    const std::string expected = bytes({0x5E, 0x20, 0x21}) + c.commands +
                                 bytes({0x5F, 0xB0, 0x32, 0x66});
    EXPECT_EQ(vgm.fileBytes().substr(0x80), expected) << c.what;
  }
}

TEST(VgmCapture, AWaitAtTheEndIsKeptAndNothingRecordedWritesNoFile) {
  test::TempDir dir;
  VgmCapture vgm(dir.path() / "tail.vgm");
  vgm.write(0xB0, 0);
  vgm.wait(100);
  // No write follows to bring the wait out, so building the file must add it before the end mark
  // 66h.
  EXPECT_EQ(vgm.fileBytes().substr(0x80), bytes({0x5E, 0xB0, 0x00, 0x61, 100, 0, 0x66}));

  VgmCapture idle(dir.path() / "idle.vgm");
  EXPECT_EQ(idle.close(), "");
  EXPECT_FALSE(dir.exists("idle.vgm"));
}

TEST(VgmCapture, AFileThatCannotBeWrittenIsReported) {
  test::TempDir dir;
  VgmCapture vgm(dir.path() / "missing" / "x.vgm");
  // Something has to be recorded first, because an empty capture closes without trying to write a
  // file.
  vgm.write(0x01, 0x20);
  EXPECT_NE(vgm.close().find("x.vgm"), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
