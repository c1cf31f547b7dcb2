/*
 * Checks the low-level readers that take numbers, texts and event lengths from a ByteReader. The
 * fixture writes the bytes of a case to a file, opens it and hands the reader to the function
 * under test. What was consumed is then judged by the next byte read or by draining the rest,
 * because a reader that stops one byte off would misread the events that follow.
 */
#include "midi/readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/program_end.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<unsigned char>;

struct ReaderFixture : ::testing::Test {
  test::TempDir dir;
  ByteReader file;
  // The same reader is reopened over the same file name, so a new call ends the use of the
  // previous bytes.
  ByteReader& over(const Bytes& bytes) {
    file.open(dir.write("in.bin", bytes));
    return file;
  }
  // How many bytes the reader has consumed so far (it never seeks, so reading the rest counts).
  long consumed(std::size_t total) {
    // This drains the reader until next() turns negative, so it has to be the last look at a case.
    // With 81 00 55 and a total of 3, one byte is left after the quantity and the result is 2.
    long rest = 0;
    while (file.next() >= 0) ++rest;
    return static_cast<long>(total) - rest;
  }
};

TEST_F(ReaderFixture, VariableLengthQuantities) {
  struct Case {
    Bytes bytes;
    float value;
    long length;
  };
  // Each byte gives its low seven bits, and a set high bit means another follows: 83 60 is 3 * 128
  // + 96 = 480.
  const std::vector<Case> cases = {
      {{0x00}, 0, 1},
      {{0x7F}, 127, 1},
      {{0x81, 0x00}, 128, 2},
      {{0xC0, 0x00}, 8192, 2},
      {{0xFF, 0x7F}, 16383, 2},
      {{0x81, 0x80, 0x80, 0x00}, 2097152, 4},
      {{0xFF, 0xFF, 0x7F}, 2097151, 3},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 268435456, 4},  // rounded to single precision
      {{0x83, 0x60}, 480, 2},
  };
  for (const auto& c : cases) {
    Bytes bytes = c.bytes;
    bytes.push_back(0x55);  // what follows must stay unread
    EXPECT_EQ(readVarLen(over(bytes)), c.value);
    EXPECT_EQ(consumed(bytes.size()), c.length);
  }
}

TEST_F(ReaderFixture, BigEndianNumbers) {
  EXPECT_EQ(read16(over({0x01, 0xE0})), 480);
  EXPECT_EQ(read16(over({0xE7, 0x28})), 59176);
  EXPECT_EQ(read32(over({0, 0, 0, 6})), 6);
  EXPECT_EQ(read32(over({0, 0, 1, 0})), 256);
  // These bytes spell 16777217, which needs 25 bits; single precision holds 24, so the result is
  // the even neighbour. The 16777215 on the next line still fits exactly.
  EXPECT_EQ(read32(over({1, 0, 0, 1})), 16777216);
  EXPECT_EQ(read32(over({0, 0xFF, 0xFF, 0xFF})), 16777215);
  EXPECT_EQ(read32(over({0xFF, 0xFF, 0xFF, 0xFF})), 4294967296.0f);
}

TEST_F(ReaderFixture, TempoValues) {
  // The first byte is the event length and must be 3; the other three form the value, here 07 A1
  // 20 = 500000.
  EXPECT_EQ(readTempoValue(over({0x03, 0x07, 0xA1, 0x20})), 500000);
  EXPECT_EQ(readTempoValue(over({0x03, 0x06, 0x8A, 0x1B})), 428571);
  EXPECT_EQ(readTempoValue(over({0x03, 0x00, 0x00, 0x00})), 0);
  // Any other length skips the whole event, so the stream stays in step.
  EXPECT_EQ(readTempoValue(over({0x04, 0x07, 0xA1, 0x20, 0x00, 0x42})), 0);
  EXPECT_EQ(readByte(file), 0x42);
  // With length 0 there is nothing to skip, so the very next byte is still unread.
  EXPECT_EQ(readTempoValue(over({0x00, 0x42})), 0);
  EXPECT_EQ(readByte(file), 0x42);
}

TEST_F(ReaderFixture, Texts) {
  EXPECT_EQ(readText(over({0x00, 0x41})), "");
  EXPECT_EQ(consumed(2), 1);
  EXPECT_EQ(readText(over({0x03, 'A', 'B', 'C', 'D'})), "ABC");
  EXPECT_EQ(consumed(5), 4);
  // Five bytes are announced but two exist: the text is cut short without an error.
  EXPECT_EQ(readText(over({0x05, 'A', 'B'})), "AB");  // runs past the end
  EXPECT_TRUE(file.exhausted());
}

TEST_F(ReaderFixture, TextsLongerThan32767BytesAreFatal) {
  Bytes longText = {0x81, 0xFF, 0x7F};  // 32767
  longText.resize(3 + 32767, 'x');
  EXPECT_EQ(readText(over(longText)).size(), 32767u);
  // No text follows this length, and a short file alone would just give a shorter text. The length
  // itself must therefore cause the error.
  EXPECT_THROW(readText(over({0x82, 0x80, 0x00})), FatalError);  // 32768
}

TEST_F(ReaderFixture, TimeSignatureSkipsItsLength) {
  skipTimeSignature(over({0x04, 4, 2, 24, 8, 0x42}));
  EXPECT_EQ(readByte(file), 0x42);
  skipTimeSignature(over({0x02, 4, 2, 0x42}));
  EXPECT_EQ(readByte(file), 0x42);
  // 8F 7F announces 15 * 128 + 127 = 2047 bytes where one remains; the skip has to stop at the end
  // of the file.
  skipTimeSignature(over({0x8F, 0x7F, 1}));  // longer than the file
  EXPECT_TRUE(file.exhausted());
}

TEST_F(ReaderFixture, ReadingPastTheEndGivesZeroAndMarksTheFileExhausted) {
  ByteReader& f = over({0x90});
  EXPECT_EQ(readByte(f), 0x90);
  // Taking the last byte does not mark the file exhausted; the next attempt to read does.
  EXPECT_FALSE(f.exhausted());
  EXPECT_EQ(readByte(f), 0);
  EXPECT_TRUE(f.exhausted());
  ByteReader missing;  // a file that could not be opened reads like an empty one
  EXPECT_EQ(readVarLen(missing), 0);
  EXPECT_TRUE(missing.exhausted());
}

}  // namespace
}  // namespace kelvoran
