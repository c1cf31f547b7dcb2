// What the song has set on each of the 16 channels (indexed 0-15) and which notes sound: written
// by the event dispatcher only, read by the devices, the synthesizer and the display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/config.h"
#include "common/rounding.h"
#include "midi/channel_controls.h"

namespace kelvoran {

class ChannelState {
 public:
  static constexpr int channelCount = 16;
  static constexpr int noteCount = 128;

  // The level of the channel's latest note, nearest(velocity / 10): 0-13, 0 after a note-off.
  int level(int channel) const { return level_[index(channel)]; }
  void setLevel(int channel, int velocity) {
    level_[index(channel)] = toInt16(velocity / 10.0, "the channel level");
  }
  void clearLevel(int channel) { level_[index(channel)] = 0; }

  // Whether a melodic note of this number has started and not yet been let go, on any channel.
  bool noteSounding(int note) const { return inRange(note) && noteSounding_[noteIndex(note)]; }
  void markNoteSounding(int channel, int note) { setSounding(channel, note, true); }
  void clearNoteSounding(int channel, int note) { setSounding(channel, note, false); }

  // The FM bank record of the channel's program (0 until a program change).
  int fmInstrument(int channel) const { return fmInstrument_[index(channel)]; }
  void setFmInstrument(int channel, int record) {
    fmInstrument_[index(channel)] = static_cast<std::int16_t>(record);
  }

  // The channel's controllers under General MIDI playback (-g); the defaults without it.
  const ChannelControls& controls(int channel) const { return controls_[index(channel)]; }
  ControlEffect controlChange(int channel, int controller, int value) {
    return applyControlChange(controls_[index(channel)], controller, value);
  }
  void pitchBend(int channel, int low, int high) {
    applyPitchBend(controls_[index(channel)], low, high);
  }
  // General MIDI playback begins: the channels centred, and the song's loudest volume
  // playing at the level of a song without controllers.
  void startGeneralMidi(int loudestVolume) { kelvoran::startGeneralMidi(controls_, loudestVolume); }

  // Notes started and not yet ended, as "Voices:" shows it: note-ons above velocity 0 less
  // note-offs, never below 0.
  int voiceCount() const { return voiceCount_; }
  void countNoteOn() {
    if (voiceCount_ < INT16_MAX) ++voiceCount_;
  }
  void countNoteOff() {
    if (voiceCount_ > 0) --voiceCount_;
  }

 private:
  static std::size_t index(int channel) { return static_cast<std::size_t>(channel & 15); }
  static bool inRange(int note) { return note >= 0 && note < noteCount; }
  static std::size_t noteIndex(int note) { return static_cast<std::size_t>(note); }
  // The drum channel's notes are never counted as sounding.
  void setSounding(int channel, int note, bool on) {
    if (channel != drumChannelIndex && inRange(note)) noteSounding_[noteIndex(note)] = on;
  }

  std::array<std::int16_t, channelCount> level_{};
  std::array<bool, noteCount> noteSounding_{};
  std::array<std::int16_t, channelCount> fmInstrument_{};
  std::array<ChannelControls, channelCount> controls_{};
  std::int16_t voiceCount_ = 0;
};

}  // namespace kelvoran
