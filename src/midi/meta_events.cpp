#include "midi/meta_events.h"

#include "devices/opl.h"
#include "devices/output_device.h"
#include "display/live_display.h"
#include "midi/event_step.h"
#include "midi/readers.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// Meta event types (FF type ...); every type not listed is a length and bytes read past:
//   01h  text (karaoke lyrics)     20h  MIDI channel prefix   2Fh  end of track (no length read)
//   51h  set tempo (3 bytes)       54h  SMPTE offset          58h  time signature
//   59h  key signature             7Fh  sequencer-specific
constexpr int TextEvent = 0x01;
constexpr int ChannelPrefix = 0x20;
constexpr int EndOfTrack = 0x2F;
constexpr int SetTempo = 0x51;
constexpr int SmpteOffset = 0x54;
constexpr int TimeSignature = 0x58;

constexpr int SysExContinuation = 0xF7;

void smpteOffset(const EventTargets& to) {
  std::string payload = readText(to.midi.file);
  // A short event shows its missing numbers as 0 rather than ending the program.
  if (payload.size() < 2) payload.resize(2, '\0');
  to.display.showSmpteOffset(payload);
}

void setTempo(const EventTargets& to) {
  const std::int32_t microseconds = readTempoValue(to.midi.file);
  if (microseconds == 0) return;  // a malformed or zero tempo leaves the tempo as it was
  tempoFromEvent(to.timing, microseconds);
  to.display.showTempoChange(to.timing.tempoBpm);
}

// The lyric is drawn, and what it says is the next text the device may speak.
void lyricText(const EventTargets& to, const std::string& text) {
  if (const auto spoken = to.display.showLyricText(text)) to.device.lyric(*spoken);
}

}  // namespace

void metaEvent(const EventTargets& to) {
  ByteReader& file = to.midi.file;
  const int type = readByte(file);
  // The lyrics are the text events, or with -l the lyric events (05h) of a file that has them.
  if (type == to.midi.lyricType) {
    lyricText(to, readText(file));
    return;
  }
  switch (type) {
    case TextEvent:  // text that is not the lyrics
      readText(file);
      break;
    case ChannelPrefix:
      to.display.showChannelPrefix();
      readText(file);
      break;
    case EndOfTrack:
      // The length byte that follows is read by the next step as a delta time.
      to.chip.keyOffAll();
      to.display.showEndOfTrack();
      break;
    case SetTempo:
      setTempo(to);
      break;
    case SmpteOffset:
      smpteOffset(to);
      break;
    case TimeSignature:
      skipTimeSignature(file);
      break;
    default:
      readText(file);
      break;
  }
}

void sysExEvent(const EventTargets& to, int status) {
  const std::string bytes = readText(to.midi.file);
  if (to.generalMidi) to.device.systemExclusive(status == SysExContinuation, bytes);
}

}  // namespace kelvoran
