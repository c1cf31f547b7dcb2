// The loop points of game music: a "loopStart" marker (or controller 111) and a "loopEnd"
// marker (or the song's end). With --loop the song plays to the end, then again from the loop
// start without its intro, until it is stopped; with --loops N the loop plays N times and then
// the rest. At each jump the channels (programs, controllers, bend) and the tempo are put back
// as they were at the loop start. Without either option the markers change nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "midi/channel_state.h"
#include "midi/event_source.h"

namespace kelvoran {

struct Timing;

class LoopPoints {
 public:
  static constexpr int untilStopped = -1;

  // How many times the loop plays: 0, markers change nothing; untilStopped, for ever.
  void setPasses(int passes) { passes_ = passes; }

  // A marker's text: whether it marks the loop's start or its end.
  static bool isStartMarker(std::string_view text);
  static bool isEndMarker(std::string_view text);

  // The loop starts after the event just read: where the song stands, kept (the first start
  // only).
  // True when this is the start kept.
  bool markStart(const EventSource& source, const ChannelState& channels, const Timing& timing);
  void markEnd() { endDue_ = passes_ != 0 && start_.has_value(); }
  // The channel's program, as the song sets it: what a jump sets again where it differs.
  void programChanged(int channel, int program) { programs_[static_cast<std::size_t>(channel)] = program; }

  // Whether the song jumps back now: after a loop end, or at the song's end, while passes
  // remain.
  bool jumpDue(bool atSongEnd) const;
  // Back to the loop start: the source where it stood, the channels and the tempo as they
  // were there. False where the source cannot go back (a stream): it plays on.
  bool jump(EventSource& source, ChannelState& channels, Timing& timing);
  // The channels whose program the loop changed, and the program each had at its start (0
  // where none was set), once jumped back; `change` is called for each.
  template <class Change>
  void restorePrograms(Change change) {
    for (std::size_t c = 0; c < programs_.size(); ++c) {
      if (programs_[c] == start_->programs[c]) continue;
      programs_[c] = start_->programs[c];
      change(static_cast<int>(c), std::max(programs_[c], 0));
    }
  }

  // How many times the loop has played, the current pass included.
  int passesPlayed() const { return played_; }

 private:
  struct Start {
    EventSource::Place place;
    ChannelState channels;
    float tempoBpm;
    std::array<int, ChannelState::channelCount> programs;
  };
  int passes_ = 0;
  int played_ = 1;
  bool endDue_ = false;
  std::optional<Start> start_;
  std::array<int, ChannelState::channelCount> programs_ = [] {
    std::array<int, ChannelState::channelCount> none{};
    none.fill(-1);  // no program change yet
    return none;
  }();
};

}  // namespace kelvoran
