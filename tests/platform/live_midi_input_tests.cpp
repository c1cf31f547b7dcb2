// The live inputs of the machine that need no sound server: a raw stream through a FIFO and
// standard input, and the naming of the sources --listen takes.
#include "platform/live_midi_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits (without a time limit of its own: ctest has one) until the input is over.
void waitForEnd(const LiveMidiInput& input) {
  while (input.state() == LiveMidiInput::State::Listening) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void writeAll(int fd, const Bytes& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    ASSERT_GT(put, 0);
    at += static_cast<std::size_t>(put);
  }
}

TEST(RawMidiInput, AFifoIsListenedToUntilItsWriterGoes) {
  test::TempDir dir;
  const auto fifo = dir.path() / "midi";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto input = openLiveMidiInput(parseListenSource(fifo.string()));
  EXPECT_EQ(input->source(), fifo.string());
  // Opened before any writer: listening, with nothing yet.
  EXPECT_FALSE(input->next(steadyNow() + 0.01));
  EXPECT_EQ(input->state(), LiveMidiInput::State::Listening);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const double before = steadyNow();
  writeAll(writer, {0x90, 60, 100, 0xF8, 62, 90, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xB0, 7, 80});
  const std::vector<Bytes> expected = {{0x90, 60, 100}, {0xF8}, {0x90, 62, 90}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                                       {0xB0, 7, 80}};
  for (const Bytes& want : expected) {
    const auto got = input->next(steadyNow() + 60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, want);
    EXPECT_GE(got->arrival, before);
  }
  ::close(writer);
  waitForEnd(*input);
  EXPECT_EQ(input->state(), LiveMidiInput::State::Ended);
  EXPECT_FALSE(input->next(steadyNow() + 60));  // over: no wait
  EXPECT_EQ(input->dropped(), 0u);
}

// A flood that nobody takes fills the queue to its bound; the rest is counted, not kept.
TEST(RawMidiInput, AFloodBeyondTheQueueIsDroppedAndCounted) {
  test::TempDir dir;
  const auto fifo = dir.path() / "midi";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto input = openLiveMidiInput(parseListenSource(fifo.string()));
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  constexpr std::size_t sent = 100000;
  Bytes flood = {0x90};
  for (std::size_t i = 0; i < sent; ++i) flood.insert(flood.end(), {static_cast<std::uint8_t>(i % 128), 64});
  Bytes tooLong(70 * 1024, 0x11);
  tooLong.front() = 0xF0;
  tooLong.back() = 0xF7;
  flood.insert(flood.end(), tooLong.begin(), tooLong.end());
  writeAll(writer, flood);
  ::close(writer);
  waitForEnd(*input);
  std::size_t taken = 0;
  while (input->next(steadyNow() + 60)) ++taken;
  EXPECT_EQ(taken, liveQueueMessages);
  EXPECT_EQ(input->dropped(), sent - liveQueueMessages + 1);  // the SysEx too
}

TEST(ListenSource, WhatTheWordNames) {
  test::TempDir dir;
  dir.write("stream.raw", "");
  using Kind = ListenSource::Kind;
  struct Case {
    std::optional<std::string> word;
    Kind kind;
  };
  const Case cases[] = {
      {std::nullopt, Kind::SequencerPort}, {"", Kind::SequencerPort},       {"jack", Kind::Jack},
      {"20:0", Kind::Sequencer},           {"USB Keystation", Kind::Sequencer}, {"-", Kind::Raw},
      {"/dev/snd/midiC1D0", Kind::Raw},    {(dir.path() / "stream.raw").string(), Kind::Raw},
  };
  for (const Case& c : cases) EXPECT_EQ(parseListenSource(c.word).kind, c.kind) << c.word.value_or("(none)");
  EXPECT_EQ(parseListenSource("USB Keystation").name, "USB Keystation");
}

}  // namespace
}  // namespace kelvoran
