// A live MIDI input: the messages another program, a keyboard or a stream sends, each with the
// time it arrived. Its sources are the ALSA sequencer, JACK, and a raw byte stream (a file,
// FIFO, character device or standard input).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvoran {

struct LiveMessage {
  std::vector<std::uint8_t> bytes;  // one whole message, its status byte first
  double arrival = 0;               // seconds on the steady clock (Clock::now)
};

struct LiveMidiInput {
  enum class State {
    Listening,
    Ended,     // a raw stream reached its end
    Vanished,  // the device went away or could not be read: problem() says why
  };
  virtual ~LiveMidiInput() = default;
  // Where the messages come from, as the status row names it: "128:0", "jack Kelvoran:in", a path.
  virtual std::string source() const = 0;
  // The next message in arrival order, waiting until `deadline` on the steady clock for one;
  // nothing when none came by then or the input is over.
  virtual std::optional<LiveMessage> next(double deadline) = 0;
  virtual State state() const = 0;
  virtual std::string problem() const { return {}; }
  // Messages lost on the way: the queue was full, or a SysEx was longer than its limit.
  virtual std::uint64_t dropped() const = 0;
};

// The messages between the thread that receives them and the player that takes them, in
// arrival order. It holds at most `maxMessages` messages and `maxBytes` bytes: beyond that a
// message is dropped and counted, so a flood neither blocks the receiver nor grows memory.
class LiveMessageQueue {
 public:
  LiveMessageQueue(std::size_t maxMessages, std::size_t maxBytes)
      : maxMessages_(maxMessages), maxBytes_(maxBytes) {}
  // False, and counted, when there is no room.
  bool push(LiveMessage message);
  // The oldest message, without waiting.
  std::optional<LiveMessage> pop();
  // The oldest message, waiting until `deadline` (seconds on CLOCK_MONOTONIC) or close().
  std::optional<LiveMessage> popUntil(double deadline);
  // No more messages will come: waiting ends at once.
  void close();
  void countDropped(std::uint64_t count = 1);
  std::uint64_t dropped() const;

 private:
  std::optional<LiveMessage> takeLocked();
  const std::size_t maxMessages_;
  const std::size_t maxBytes_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<LiveMessage> messages_;
  std::size_t bytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};

// Room for about a second of a dense stream, and for a few of the longest SysEx.
inline constexpr std::size_t liveQueueMessages = 8192;
inline constexpr std::size_t liveQueueBytes = 1 << 20;

// What --listen names: nothing (the sequencer's own port), "jack", a sequencer address or a
// part of a client's name, or a path ("-" for standard input).
struct ListenSource {
  enum class Kind { SequencerPort, Sequencer, Jack, Raw };
  Kind kind = Kind::SequencerPort;
  std::string name;  // the address, the name part, or the path
};
ListenSource parseListenSource(const std::optional<std::string>& word);

// Opens the inputs of a run: the machine's, or a test's scripted ones.
struct LiveMidiInputs {
  virtual ~LiveMidiInputs() = default;
  virtual std::unique_ptr<LiveMidiInput> open(const ListenSource& source) = 0;
};

// Opens the input; a run-time failure (no sequencer, no JACK server, a path that cannot be
// opened, no port of that name) says why.
std::unique_ptr<LiveMidiInput> openLiveMidiInput(const ListenSource& source);

}  // namespace kelvoran
