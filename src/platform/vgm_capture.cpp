#include "platform/vgm_capture.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/byte_file.h"
#include "platform/opl_port.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

// VGM header fields used here (little-endian 32-bit values at these offsets); the rest is 0.
constexpr std::size_t headerSize = 0x80;
constexpr std::size_t identOffset = 0x00;        // "Vgm "
constexpr std::size_t endOffsetField = 0x04;     // file length - 4
constexpr std::size_t versionField = 0x08;       // BCD version
constexpr std::size_t totalSamplesField = 0x18;  // length in samples at 44100 Hz
constexpr std::size_t dataOffsetField = 0x34;    // start of the commands, relative to 34h
constexpr std::size_t ymf262ClockField = 0x5C;   // the chip's master clock in Hz

constexpr std::uint32_t version151 = 0x151;

// Commands.
constexpr char writeArray0 = '\x5E';  // 5E rr vv
constexpr char writeArray1 = '\x5F';  // 5F rr vv
constexpr char secondChipArray0 = '\xAE';  // AE rr vv: the second chip
constexpr char secondChipArray1 = '\xAF';
constexpr std::uint32_t dualChipBit = 0x40000000;  // in the clock field: two chips
constexpr char waitSamples = '\x61';  // 61 nn nn: 0-65535 samples
constexpr int waitShort = 0x70;       // 7n: n + 1 samples, 1-16
constexpr char endOfData = '\x66';

void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t clamp32(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

VgmCapture::VgmCapture(std::filesystem::path path, std::string shownName)
    : path_(std::move(path)), shownName_(std::move(shownName)) {}

void VgmCapture::write(int reg, int value) {
  const int chip = reg / oplChipRegisters;
  if (chip > 1) return;  // the format holds two chips; the program refuses more beforehand
  dualChip_ = dualChip_ || chip == 1;
  flushWait();
  if (chip == 1) {
    commands_ += (reg & 0x100) != 0 ? secondChipArray1 : secondChipArray0;
  } else {
    commands_ += (reg & 0x100) != 0 ? writeArray1 : writeArray0;
  }
  commands_ += static_cast<char>(reg & 0xFF);
  commands_ += static_cast<char>(value & 0xFF);
}

void VgmCapture::wait(std::int64_t samples) {
  if (samples <= 0) return;
  pendingWait_ += samples;
  totalSamples_ += samples;
}

// Consecutive waits are written as one.
void VgmCapture::flushWait() {
  while (pendingWait_ > 0) {
    const auto n = static_cast<int>(std::min<std::int64_t>(pendingWait_, 0xFFFF));
    if (n <= 16) {
      commands_ += static_cast<char>(waitShort + n - 1);
    } else {
      commands_ += waitSamples;
      commands_ += static_cast<char>(n & 0xFF);
      commands_ += static_cast<char>(n >> 8);
    }
    pendingWait_ -= n;
  }
}

std::string VgmCapture::fileBytes() const {
  VgmCapture copy = *this;
  copy.flushWait();
  std::string bytes(headerSize, '\0');
  bytes.replace(identOffset, 4, "Vgm ");
  bytes += copy.commands_;
  bytes += endOfData;
  put32(bytes, endOffsetField, clamp32(static_cast<std::int64_t>(bytes.size()) - 4));
  put32(bytes, versionField, version151);
  put32(bytes, totalSamplesField, clamp32(totalSamples_));
  put32(bytes, dataOffsetField, static_cast<std::uint32_t>(headerSize - dataOffsetField));
  put32(bytes, ymf262ClockField, oplClockHz | (dualChip_ ? dualChipBit : 0));
  return bytes;
}

std::string VgmCapture::close() {
  if (std::exchange(closed_, true)) return {};
  // A run that never reached the chip (the usage text, say) leaves no file.
  if (commands_.empty() && totalSamples_ == 0) return {};
  try {
    ByteWriter out;
    out.open(path_, ByteWriter::Mode::Create, shownName_);
    out.write(fileBytes());
    out.close();
  } catch (const FatalError& failure) {
    return failure.what();
  }
  return {};
}

}  // namespace kelvoran
