// An event source that yields a scripted list of timed events, as a live input would hand
// them over: no file behind it, and a length only when the test gives one.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "midi/event_source.h"

namespace kelvoran::test {

struct TimedEvent {
  float deltaTicks;
  MidiEvent event;
};

class ScriptedEvents final : public EventSource {
 public:
  explicit ScriptedEvents(std::vector<TimedEvent> events,
                          std::optional<double> lengthSeconds = std::nullopt)
      : events_(std::move(events)), length_(lengthSeconds) {}

  // Past the last event the source has ended: a delta of 0 and no event, as a file that has
  // run out reads.
  float readDelta() override {
    if (next_ == events_.size()) {
      ended_ = true;
      return 0;
    }
    return events_[next_].deltaTicks;
  }
  MidiEvent readEvent() override {
    if (ended_) return NoEvent{};
    return events_[next_++].event;
  }
  bool atEnd() const override { return ended_; }
  std::optional<double> lengthSeconds() const override { return length_; }

 private:
  std::vector<TimedEvent> events_;
  std::optional<double> length_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace kelvoran::test
