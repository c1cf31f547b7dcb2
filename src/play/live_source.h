// Messages that arrive live, as an event source: each message is the event a file would hold,
// played through the same event step and dispatcher, with what a live General MIDI synth needs
// on top. A live input has no position, no length and no way back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "midi/event_source.h"
#include "platform/live_midi_input.h"

namespace kelvoran {

struct Clock;

class LiveEventSource final : public EventSource {
 public:
  // Delta times are ticks of this division at this tempo, which the run is set to.
  static constexpr int division = 96;
  static constexpr float tempoBpm = 120;
  static constexpr double ticksPerSecond = division * static_cast<double>(tempoBpm) / 60.0;

  LiveEventSource(std::unique_ptr<LiveMidiInput> input, Clock& clock);

  // Where the messages come from, what was lost, and why it vanished.
  const LiveMidiInput& input() const { return *input_; }

  // How long the next read waits on the input for a message: none while an output has sound
  // to be fed, else a screen's frame.
  void waitAtMost(double seconds) { waitSeconds_ = seconds; }

  // Waits for the next message (at most as long as set) and gives the time since the last
  // read by the clock: the time that passed live. The messages a reset stands for follow it
  // at once.
  float readDelta() override;
  // The message read, as the file's event would be, or no event when none came in time:
  // - channel messages as the file's, but a note-off for a note that was never started is
  //   passed over, and while muted no note starts;
  // - system exclusive goes to the device; a GM, GS or XG reset, and System Reset (FFh), are
  //   followed by every channel's notes off, its controllers and volume reset, program 0;
  // - system common and the other real-time messages mean nothing here.
  MidiEvent readEvent() override;
  // The input ended or vanished, and nothing it sent is left to play.
  bool atEnd() const override;
  bool hasPosition() const override { return false; }

  // The message the last read took, for its arrival time; none when none came.
  const std::optional<LiveMessage>& taken() const { return message_; }
  // Whether the last read found nothing to play: no message came, and none of what a reset
  // stands for was left.
  bool idle() const { return idle_; }

  // Space: until unmuted no note starts.
  void toggleMute() { muted_ = !muted_; }
  bool muted() const { return muted_; }

 private:
  MidiEvent eventOf(const LiveMessage& message);
  void queueChannelResets();
  bool passesNoteOff(int channel, int note);
  std::uint8_t& started(int channel, int note);

  std::unique_ptr<LiveMidiInput> input_;
  Clock& clock_;
  double waitSeconds_ = 0;
  double lastRead_;
  std::optional<LiveMessage> message_;
  std::deque<MidiEvent> queued_;  // what a reset stands for, played before the next message
  bool ended_ = false;
  bool idle_ = false;
  bool muted_ = false;
  // Notes started and not yet ended, per channel and note (a count: a note may start twice).
  std::array<std::array<std::uint8_t, 128>, 16> started_{};
};

}  // namespace kelvoran
