// Messages that arrive live, played as a General MIDI synth plays them: each one as the event
// of a file would be, through the same dispatcher, with what a live source needs on top.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "play/event_step.h"

namespace kelvoran {

class LiveMessagePlayer {
 public:
  // `to` must have General MIDI playback on: live sources depend on their controllers.
  explicit LiveMessagePlayer(const EventTargets& to);

  // Plays one whole message (its status byte first):
  // - channel messages as the file's, but a note-off for a note that was never started is
  //   passed over, and while muted no note starts;
  // - system exclusive goes to the device; a GM, GS or XG reset, and System Reset (FFh),
  //   also end every channel's notes and set its controllers and program back;
  // - system common and the other real-time messages mean nothing here.
  void play(const std::vector<std::uint8_t>& message);

  // Space: what sounds falls silent, and until unmuted no note starts.
  void toggleMute();
  bool muted() const { return muted_; }

 private:
  void resetChannels();
  bool passesNoteOff(int channel, int note);

  EventTargets to_;
  bool muted_ = false;
  // Notes started and not yet ended, per channel and note (a count: a note may start twice).
  std::array<std::array<std::uint8_t, 128>, 16> started_{};
};

}  // namespace kelvoran
