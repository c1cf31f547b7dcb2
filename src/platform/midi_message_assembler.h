// The receiving end of a MIDI line: its bytes assembled into whole messages. Shared by the
// MPU-401 port, which hands the sequencer messages, and by the live inputs that read a raw
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelvoran {

// The most a live input takes of one system-exclusive message, F0h and F7h included.
inline constexpr std::size_t liveSysExLimit = 64 * 1024;

// Assembles the byte stream as a receiver does:
// - a status byte and its data bytes; running status kept for channel messages (a system
//   message cancels it);
// - real-time bytes (F8h-FFh) alone, between any two bytes, without disturbing a message in
//   progress;
// - system exclusive from F0h to F7h; another status byte ends an unfinished one, which is
//   lost, and one longer than the limit is dropped whole;
// - data bytes without a status before them, F4h, F5h and a lone F7h are passed over.
class MidiMessageAssembler {
 public:
  explicit MidiMessageAssembler(std::size_t sysExLimit = std::numeric_limits<std::size_t>::max())
      : sysExLimit_(sysExLimit) {}

  // Feeds one byte; returns true when it completed a message, now in message().
  bool feed(std::uint8_t byte);
  const std::vector<std::uint8_t>& message() const { return message_; }
  // How many system-exclusive messages were longer than the limit.
  std::uint64_t droppedSysEx() const { return droppedSysEx_; }

 private:
  bool feedSysEx(std::uint8_t byte);
  bool startMessage(std::uint8_t status);
  bool complete();
  std::size_t sysExLimit_;
  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> message_;
  std::size_t expected_ = 0;   // data bytes the pending status takes
  bool sysEx_ = false;         // a system-exclusive message is pending, up to its F7h
  bool overlong_ = false;      // ... and has passed the limit: its bytes are only counted
  std::uint64_t droppedSysEx_ = 0;
};

// Whether the message resets a General MIDI receiver's channels: System Reset (FFh), General
// MIDI System On (level 1 or 2), the GS reset or XG System On, for any device number.
bool resetsChannels(const std::vector<std::uint8_t>& message);

}  // namespace kelvoran
