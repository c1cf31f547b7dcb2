/*
 * Each live message is turned into an event and run at once through executeEvent, unless it is a
 * note message that must have no effect. started_ counts the note-ons let through, so that
 * passesNoteOff can tell a matching note-off from a stray one. The events of resetChannels go past
 * these checks, and it empties the counts.
 */
#include "play/live_messages.h"

#include <cassert>
#include <string>

#include "devices/output_device.h"
#include "midi/message_kinds.h"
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

LiveMessagePlayer::LiveMessagePlayer(const EventTargets& to) : to_(to) {
  // Without generalMidi the dispatcher ignores control changes, so resetChannels would end no
  // notes.
  assert(to.generalMidi && "live sources need their controllers");
}

// Each note-off uses up one start: after two note-ons for note 60, two note-offs pass and a third
// is dropped.
bool LiveMessagePlayer::passesNoteOff(int channel, int note) {
  std::uint8_t& count = started_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(note & 0x7F)];
  if (count == 0) return false;
  --count;
  return true;
}

void LiveMessagePlayer::play(const std::vector<std::uint8_t>& message) {
  if (message.empty()) return;
  const std::uint8_t status = message[0];
  if (status == 0xF0) {
    executeEvent(to_, SysExEvent{false, std::string(message.begin() + 1, message.end())});
    if (resetsChannels(message)) resetChannels();
    return;
  }
  if (status >= 0xF0) {
    if (resetsChannels(message)) resetChannels();
    return;
  }
  const ChannelMessage m = channelMessageOf(message);
  const bool noteOff = m.kind == NoteOff || (m.kind == NoteOn && m.data2 == 0);
  if (noteOff && !passesNoteOff(m.channel, m.data1)) return;
  if (!noteOff && m.kind == NoteOn) {
    // Returning before the count rises means the later note-off of a muted note is dropped too.
    if (muted_) return;
    std::uint8_t& count = started_[static_cast<std::size_t>(m.channel)][static_cast<std::size_t>(m.data1 & 0x7F)];
    // The count stops at 255, as wrapping to 0 would make the note's own note-offs look stray.
    if (count < 0xFF) ++count;
  }
  executeEvent(to_, m);
}

void LiveMessagePlayer::resetChannels() {
  for (int c = 0; c < 16; ++c) {
    executeEvent(to_, ChannelMessage{ControlChange, c, allNotesOff, 0});
    executeEvent(to_, ChannelMessage{ControlChange, c, resetAllControllers, 0});
    executeEvent(to_, ChannelMessage{ControlChange, c, volumeController, ChannelControls::defaultVolume});
    executeEvent(to_, ChannelMessage{ProgramChange, c, 0, 0});
  }
  started_ = {};
}

void LiveMessagePlayer::toggleMute() {
  muted_ = !muted_;
  if (muted_) to_.pacer.pause();
}

}  // namespace kelvoran
