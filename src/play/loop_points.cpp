/*
 * One snapshot of the song is kept at its loop start, and playback is put back to it while passes
 * remain. A loop end sets endDue_, jumpDue tests it, and jump restores source, channels and tempo.
 * Programs are left to restorePrograms, which needs the kept start and so follows a successful
 * jump.
 */
#include "play/loop_points.h"

#include <algorithm>
#include <cctype>

#include "timing/timing.h"

namespace kelvoran {
namespace {

// Marker texts are compared without regard to case or blanks around them.
bool sameWord(std::string_view text, std::string_view word) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool LoopPoints::isStartMarker(std::string_view text) { return sameWord(text, "loopStart"); }

bool LoopPoints::isEndMarker(std::string_view text) { return sameWord(text, "loopEnd"); }

bool LoopPoints::markStart(const EventSource& source, const ChannelState& channels,
                           const Timing& timing) {
  if (passes_ == 0 || start_) return false;
  const std::optional<EventSource::Place> place = source.place();
  if (!place) return false;  // nothing to come back to
  start_ = Start{*place, channels, timing.tempoBpm, programs_};
  return true;
}

bool LoopPoints::jumpDue(bool atSongEnd) const {
  if (!start_ || !(endDue_ || atSongEnd)) return false;
  // played_ starts at 1 for the pass under way: with 3 passes it allows two jumps, at 1 and 2, and
  // refuses at 3.
  return passes_ == untilStopped || played_ < passes_;
}

bool LoopPoints::jump(EventSource& source, ChannelState& channels, Timing& timing) {
  endDue_ = false;
  if (!start_ || !source.returnTo(start_->place)) {
    // With passes_ at 0, jumpDue stays false and later markers are ignored, so a failed jump is
    // not tried again.
    passes_ = 0;
    return false;
  }
  channels = start_->channels;
  timing.tempoBpm = start_->tempoBpm;
  if (passes_ != untilStopped) ++played_;
  return true;
}

}  // namespace kelvoran
