#include "play/meta_events.h"

#include "devices/opl.h"
#include "devices/event_sink.h"
#include "display/live_display.h"
#include "midi/event_source.h"
#include "play/event_step.h"
#include "play/loop_points.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// Meta event types acted on besides the lyrics (text 01h, or lyric 05h with -l); every other
// type's bytes were only read past. End of track (2Fh) and set tempo (51h) are events of
// their own.
constexpr int Marker = 0x06;
constexpr int ChannelPrefix = 0x20;
constexpr int SmpteOffset = 0x54;

void smpteOffset(const EventTargets& to, std::string payload) {
  // A short event shows its missing numbers as 0 rather than ending the program.
  if (payload.size() < 2) payload.resize(2, '\0');
  to.display.showSmpteOffset(payload);
}

// The lyric is drawn, and what it says is the next text the device may speak.
void lyricText(const EventTargets& to, const std::string& text) {
  if (const auto spoken = to.display.showLyricText(text)) to.sink.lyric(*spoken);
}

// A loop's start is where the song stands after its marker; its end makes the jump back due.
void loopMarker(const EventTargets& to, const std::string& text) {
  if (LoopPoints::isStartMarker(text) &&
      to.loop.markStart(to.source, to.channels, to.timing)) {
    to.sink.markLoopStart();
  }
  if (LoopPoints::isEndMarker(text)) to.loop.markEnd();
}

}  // namespace

void metaEvent(const EventTargets& to, const MetaEvent& event) {
  // The lyrics are the text events, or with -l the lyric events (05h) of a file that has them.
  if (event.type == to.source.lyricType()) {
    lyricText(to, event.data);
    return;
  }
  switch (event.type) {
    case ChannelPrefix:
      // Drawn after its bytes are read: a failure reading them clears the screen, so the
      // order shows nowhere.
      to.display.showChannelPrefix();
      break;
    case SmpteOffset:
      smpteOffset(to, event.data);
      break;
    case Marker:
      loopMarker(to, event.data);
      break;
    default:  // a text that is not the lyrics, and all others
      break;
  }
}

void tempoEvent(const EventTargets& to, const TempoEvent& event) {
  if (event.microseconds == 0) return;  // a malformed or zero tempo leaves the tempo as it was
  tempoFromEvent(to.timing, event.microseconds);
  to.display.showTempoChange(to.timing.tempoBpm);
}

void endOfTrack(const EventTargets& to) {
  to.chip.keyOffAll();
  to.display.showEndOfTrack();
}

void sysExEvent(const EventTargets& to, const SysExEvent& event) {
  if (to.generalMidi) to.sink.systemExclusive(event.escape, event.data);
}

}  // namespace kelvoran
