/*
 * Live input is served as a pair of reads: readDelta fetches at most one message and measures the
 * time gone by, then readEvent turns that message into an event, so they must be called in that
 * order. A reset message expands into events in queued_, which later reads hand out one at a time
 * before the input is asked again.
 */
#include "play/live_source.h"

#include <string>
#include <utility>

#include "midi/channel_controls.h"
#include "midi/message_kinds.h"
#include "platform/clock.h"
#include "platform/midi_message_assembler.h"

namespace kelvoran {
namespace {

using namespace messageKind;

constexpr int resetAllControllers = 121;
constexpr int allNotesOff = 123;
constexpr int volumeController = 7;

// The channel message of the bytes; one data byte leaves data2 0, as the file reader does.
ChannelMessage channelMessageOf(const std::vector<std::uint8_t>& m) {
  return {m[0] >> 4, m[0] & 0x0F, m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0};
}

}  // namespace

LiveEventSource::LiveEventSource(std::unique_ptr<LiveMidiInput> input, Clock& clock)
    : input_(std::move(input)), clock_(clock), lastRead_(clock.now()) {}

float LiveEventSource::readDelta() {
  message_.reset();
  idle_ = queued_.empty();
  if (idle_ && !ended_) {
    message_ = input_->next(clock_.now() + waitSeconds_);
    // The end is noted only when a read brings no message, so whatever a closed input still hands
    // over is played first.
    ended_ = !message_ && input_->state() != LiveMidiInput::State::Listening;
    idle_ = !message_;
  }
  const double now = clock_.now();
  const double seconds = now - lastRead_;
  lastRead_ = now;
  // At 192 ticks a second, half a second gives 96 ticks; a clock that stepped back gives 0, not a
  // negative delta.
  return seconds > 0 ? static_cast<float>(seconds * ticksPerSecond) : 0;
}

MidiEvent LiveEventSource::readEvent() {
  if (!queued_.empty()) {
    MidiEvent event = queued_.front();
    queued_.pop_front();
    return event;
  }
  if (!message_) return NoEvent{};
  // message_ is kept after this, so taken() can still report it until the next readDelta.
  return eventOf(*message_);
}

bool LiveEventSource::atEnd() const { return ended_ && queued_.empty(); }

MidiEvent LiveEventSource::eventOf(const LiveMessage& message) {
  const std::vector<std::uint8_t>& bytes = message.bytes;
  if (bytes.empty()) return NoEvent{};
  const std::uint8_t status = bytes[0];
  if (status >= 0xF0) {
    if (resetsChannels(bytes)) queueChannelResets();
    if (status == 0xF0) return SysExEvent{false, std::string(bytes.begin() + 1, bytes.end())};
    // A System Reset has no event of its own, so the first of its 64 queued events is returned
    // now; a SysEx reset goes out itself first.
    return queued_.empty() ? MidiEvent{NoEvent{}} : readEvent();
  }
  const ChannelMessage m = channelMessageOf(bytes);
  const bool noteOff = m.kind == NoteOff || (m.kind == NoteOn && m.data2 == 0);
  if (noteOff && !passesNoteOff(m.channel, m.data1)) return NoEvent{};
  if (!noteOff && m.kind == NoteOn) {
    if (muted_) return NoEvent{};
    std::uint8_t& count = started(m.channel, m.data1);
    if (count < 0xFF) ++count;
  }
  return m;
}

std::uint8_t& LiveEventSource::started(int channel, int note) {
  return started_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(note & 0x7F)];
}

bool LiveEventSource::passesNoteOff(int channel, int note) {
  std::uint8_t& count = started(channel, note);
  if (count == 0) return false;
  --count;
  return true;
}

void LiveEventSource::queueChannelResets() {
  for (int c = 0; c < 16; ++c) {
    queued_.emplace_back(ChannelMessage{ControlChange, c, allNotesOff, 0});
    queued_.emplace_back(ChannelMessage{ControlChange, c, resetAllControllers, 0});
    queued_.emplace_back(ChannelMessage{ControlChange, c, volumeController, ChannelControls::defaultVolume});
    queued_.emplace_back(ChannelMessage{ProgramChange, c, 0, 0});
  }
  // Clearing at once is sound because no new message is read until the queue has run out.
  started_ = {};
}

}  // namespace kelvoran
