// Where the events a run plays come from: the song file read forward, a scripted list in the
// tests, a live input (play/live_source.h). The event step, the display and the ends ask the source, never a file.
#pragma once

#include <cstdint>
#include <optional>

#include "midi/event_reader.h"

namespace kelvoran {

struct MidiInput;

class EventSource {
 public:
  EventSource() = default;
  virtual ~EventSource() = default;
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Quirk: the delta time and its event are two reads. The device passes the delta between
  // them, so an event is taken only once its time has come, as a stream or a live input
  // needs, and a failure reading it comes after the time has passed.
  virtual float readDelta() = 0;
  virtual MidiEvent readEvent() = 0;
  // Whether a read has found no more events; the step that found it still completes.
  virtual bool atEnd() const = 0;

  // The meta event type shown and spoken as lyrics.
  virtual int lyricType() const { return textEventType; }
  // What a song knows and a live input does not: how long it plays, the seconds of the delta
  // times read so far, and the share of it read (a render's progress). None without a song.
  virtual std::optional<double> lengthSeconds() const { return std::nullopt; }
  virtual std::optional<double> secondsRead() const { return std::nullopt; }
  virtual std::optional<double> shareRead() const { return std::nullopt; }
  // Whether the time played is a position in something: a live input has none, and its
  // status row says what it listens on instead.
  virtual bool hasPosition() const { return true; }

  // Where the source stands between two events, to read on from there again (a loop's
  // start): none for a source that cannot go back (a live input).
  struct Place {
    std::uint64_t position;
    int runningStatus;
  };
  virtual std::optional<Place> place() const { return std::nullopt; }
  // Reads on from a place it gave; false where it cannot go back (a stream).
  virtual bool returnTo(const Place& /*place*/) { return false; }

  static constexpr int textEventType = 0x01;
};

// The song file of the run, opened by the loader (midi/midi_file.h) and read forward.
class FileEventSource final : public EventSource {
 public:
  explicit FileEventSource(MidiInput& midi);

  float readDelta() override { return reader_.readDelta(); }
  MidiEvent readEvent() override { return reader_.readEvent(); }
  bool atEnd() const override { return reader_.atEnd(); }
  int lyricType() const override;
  std::optional<double> lengthSeconds() const override;
  std::optional<double> secondsRead() const override;
  std::optional<double> shareRead() const override;
  std::optional<Place> place() const override;
  bool returnTo(const Place& place) override;

 private:
  MidiInput& midi_;
  EventReader reader_;
};

}  // namespace kelvoran
