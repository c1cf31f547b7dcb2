#include "midi/meta_events.h"

#include "devices/output_device.h"
#include "display/live_display.h"
#include "midi/readers.h"
#include "shell/player.h"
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

void smpteOffset(Player& player) {
  std::string payload = readText(player.midi.file);
  // A short event shows its missing numbers as 0 rather than ending the program.
  if (payload.size() < 2) payload.resize(2, '\0');
  showSmpteOffset(player, payload);
}

void setTempo(Player& player) {
  const std::int32_t microseconds = readTempoValue(player.midi.file);
  if (microseconds == 0) return;  // a malformed or zero tempo leaves the tempo as it was
  tempoFromEvent(player.timing, microseconds);
  showTempoChange(player, player.timing.tempoBpm);
}

}  // namespace

void metaEvent(Player& player) {
  ByteReader& file = player.midi.file;
  const int type = readByte(file);
  // The lyrics are the text events, or with -l the lyric events (05h) of a file that has them.
  if (type == player.midi.lyricType) {
    showLyricText(player, readText(file));
    return;
  }
  switch (type) {
    case TextEvent:  // text that is not the lyrics
      readText(file);
      break;
    case ChannelPrefix:
      showChannelPrefix(player);
      readText(file);
      break;
    case EndOfTrack:
      // The length byte that follows is read by the next step as a delta time.
      player.device->endOfTrack();
      showEndOfTrack(player);
      break;
    case SetTempo:
      setTempo(player);
      break;
    case SmpteOffset:
      smpteOffset(player);
      break;
    case TimeSignature:
      skipTimeSignature(file);
      break;
    default:
      readText(file);
      break;
  }
}

void sysExEvent(Player& player, int status) {
  const std::string bytes = readText(player.midi.file);
  if (player.config.generalMidi) player.device->systemExclusive(status == SysExContinuation, bytes);
}

}  // namespace kelvoran
