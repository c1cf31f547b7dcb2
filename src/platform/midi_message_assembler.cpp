#include "platform/midi_message_assembler.h"

#include <algorithm>
#include <array>

namespace kelvoran {
namespace {

constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t tuneRequest = 0xF6;
constexpr std::uint8_t systemReset = 0xFF;

// Data bytes that follow a status byte: a channel message's by its high nibble, and the
// system common messages' (F1h time code, F2h song position, F3h song select; F6h tune
// request has none). System exclusive runs to its F7h instead.
std::size_t dataBytesOf(std::uint8_t status) {
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 1;
    case 0xF2:
      return 2;
    default:
      break;
  }
  if (status >= 0xF0) return 0;
  switch (status >> 4) {
    case 0xC:
    case 0xD:
      return 1;
    default:
      return 2;
  }
}

// The resets as sent, -1 standing for the device number (any value):
//   GM System On    F0 7E dev 09 01 F7      GM2 System On  F0 7E dev 09 03 F7
//   GS reset        F0 41 dev 42 12 40 00 7F 00 41 F7
//   XG System On    F0 43 1n 4C 00 00 7E 00 F7 (n the device)
constexpr std::array<int, 6> gmOn = {0xF0, 0x7E, -1, 0x09, 0x01, 0xF7};
constexpr std::array<int, 6> gm2On = {0xF0, 0x7E, -1, 0x09, 0x03, 0xF7};
constexpr std::array<int, 11> gsReset = {0xF0, 0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr std::array<int, 9> xgOn = {0xF0, 0x43, -1, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

template <std::size_t N>
bool matches(const std::vector<std::uint8_t>& message, const std::array<int, N>& pattern) {
  return message.size() == N && std::equal(pattern.begin(), pattern.end(), message.begin(), [](int want, std::uint8_t got) {
           return want < 0 || want == got;
         });
}

}  // namespace

bool MidiMessageAssembler::feed(std::uint8_t byte) {
  if (byte >= 0xF8) {  // real-time: alone, without disturbing a message in progress
    message_ = {byte};
    return true;
  }
  if (sysEx_) {
    if (byte < 0x80 || byte == sysExEnd) return feedSysEx(byte);
    // Any other status byte ends an unfinished system-exclusive message, which is lost.
    sysEx_ = false;
  }
  if (byte >= 0x80) return startMessage(byte);
  if (pending_.empty()) return false;  // a data byte without a status: nothing to complete
  pending_.push_back(byte);
  if (pending_.size() < expected_ + 1) return false;
  return complete();
}

bool MidiMessageAssembler::feedSysEx(std::uint8_t byte) {
  if (!overlong_ && pending_.size() >= sysExLimit_) {
    overlong_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
  }
  if (byte != sysExEnd) {
    if (!overlong_) pending_.push_back(byte);
    return false;
  }
  sysEx_ = false;
  if (overlong_) {
    overlong_ = false;
    ++droppedSysEx_;
    return false;
  }
  pending_.push_back(byte);
  return complete();
}

bool MidiMessageAssembler::startMessage(std::uint8_t status) {
  pending_ = {status};
  expected_ = dataBytesOf(status);
  sysEx_ = status == sysExStart;
  overlong_ = false;
  if (status == tuneRequest) return complete();
  if (status > sysExStart && expected_ == 0) pending_.clear();  // F4h, F5h, a lone F7h
  return false;
}

bool MidiMessageAssembler::complete() {
  message_ = pending_;
  // Running status, as a receiver understands it; system messages have none.
  if (pending_[0] >= sysExStart) {
    pending_.clear();
  } else {
    pending_.resize(1);
  }
  return true;
}

bool resetsChannels(const std::vector<std::uint8_t>& message) {
  if (message.size() == 1) return message[0] == systemReset;
  return matches(message, gmOn) || matches(message, gm2On) || matches(message, gsReset) ||
         (matches(message, xgOn) && (message[2] & 0xF0) == 0x10);
}

}  // namespace kelvoran
