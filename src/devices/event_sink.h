// What the dispatcher hands a device: the channel messages, the lyrics to speak and the
// system-exclusive events. Each device overrides the calls it acts on; a device made of
// several (more chips) is one sink that hands each call on.
#pragma once

#include <string>
#include <string_view>

#include "midi/channel_controls.h"

namespace kelvoran {

class EventSink {
 public:
  EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // A note-on of velocity 1-127 (the dispatcher gives velocity 0 to noteOff). False when the
  // device dropped the note (the FM chip without a voice for it): the channel's level then
  // stays as it was.
  virtual bool noteOn(int /*channel*/, int /*note*/, int /*velocity*/) { return true; }
  // A note-off, or a note-on of velocity 0 (`asNoteOn`), which goes out as it was read.
  virtual void noteOff(int /*channel*/, int /*note*/, int /*velocity*/, bool /*asNoteOn*/) {}
  virtual void programChange(int /*channel*/, int /*program*/) {}
  // The lyric text the screen has just shown, trimmed: the next to be spoken.
  virtual void lyric(const std::string& /*text*/) {}
  // General MIDI playback only: the other channel messages with their data bytes as read,
  // and the system-exclusive events (`continuation`: an F7h event). The channel state has
  // taken a controller's value or a bend before; `effect` says what the controller changed
  // (forEachEffect hands a device its parts).
  virtual void keyPressure(int /*channel*/, int /*note*/, int /*pressure*/) {}
  virtual void controlChange(int /*channel*/, int /*controller*/, int /*value*/,
                             ControlEffect /*effect*/) {}
  virtual void channelPressure(int /*channel*/, int /*pressure*/) {}
  virtual void pitchBend(int /*channel*/, int /*low*/, int /*high*/) {}
  virtual void systemExclusive(bool /*continuation*/, std::string_view /*bytes*/) {}
  // A song's loop starts here: what a pass back to it must find again of the sound's making
  // (a synthesizer's voices and noise) is kept, and put back at each jump.
  virtual void markLoopStart() {}

 protected:
  ~EventSink() = default;
};

}  // namespace kelvoran
