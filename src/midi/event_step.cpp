#include "midi/event_step.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "devices/fm_voices.h"
#include "devices/output_device.h"
#include "display/live_display.h"
#include "midi/meta_events.h"
#include "midi/readers.h"
#include "pcm/instruments.h"
#include "pcm/mixer.h"
#include "pcm/pcm_voices.h"
#include "shell/player.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// Channel message kinds, the high nibble of the status byte:
//   kind  message                  data bytes
//   8     note-off                 note, velocity
//   9     note-on                  note, velocity (velocity 0 is a note-off)
//   A     polyphonic key pressure  note, pressure      (read past but with -g)
//   B     control change           controller, value   (read past but with -g)
//   C     program change           program
//   D     channel pressure         pressure            (read past but with -g)
//   E     pitch bend               low, high           (read past but with -g)
constexpr int NoteOff = 0x8;
constexpr int NoteOn = 0x9;
constexpr int KeyPressure = 0xA;
constexpr int ControlChange = 0xB;
constexpr int ProgramChange = 0xC;
constexpr int ChannelPressure = 0xD;
constexpr int PitchBend = 0xE;

constexpr int MetaStatus = 0xFF;
constexpr int SysExStatus = 0xF0;
constexpr int SysExContinuation = 0xF7;

// The data bytes of a message; with running status the first one was read as its status.
struct DataBytes {
  ByteReader& file;
  int pending;  // -1: none
  int next() {
    if (pending < 0) return readByte(file);
    return std::exchange(pending, -1);
  }
};

// The device's part comes before the PCM voices': only one of the two ever sounds, and
// neither reads the other's state.
void noteOff(Player& player, int c, int note, int velocity, int sentStatusKind) {
  MidiInput& midi = player.midi;
  if (midi.voiceCount > 0) --midi.voiceCount;
  player.device->noteOff(c, note, velocity, sentStatusKind == NoteOn);
  pcmNoteOff(player, c, note, midi.controls[static_cast<std::size_t>(c)]);
  showNoteOff(player, c);
  clearChannelLevel(player.fm, c);
}

void noteOn(Player& player, int c, int note, int velocity) {
  pcmNoteOn(player, c, note, velocity, player.midi.controls[static_cast<std::size_t>(c)]);
  player.device->noteOn(c, note, velocity);
  markNoteSounding(player.fm, c, note);
  if (player.midi.voiceCount < INT16_MAX) ++player.midi.voiceCount;
  showNoteOn(player, c, velocity);
}

void programChange(Player& player, int c, int program) {
  player.device->programChange(c, program);
  selectProgram(player, c, program);
  showProgramChange(player, c, program);
}

// General MIDI playback: the channel's controllers take the value, then the voices follow.
void controlChange(Player& player, int c, int controller, int value) {
  ChannelControls& controls = player.midi.controls[static_cast<std::size_t>(c)];
  const ControlEffect effect = applyControlChange(controls, controller, value);
  pcmControlChange(player.pcm, c, effect, controls);
  player.device->controlChange(c, controller, value, effect);
}

void pitchBend(Player& player, int c, int low, int high) {
  ChannelControls& controls = player.midi.controls[static_cast<std::size_t>(c)];
  applyPitchBend(controls, low, high);
  pcmPitchBend(player.pcm, c, controls);
  player.device->pitchBend(c, low, high);
}

void channelMessage(Player& player, int status, DataBytes data) {
  const auto s = static_cast<std::uint8_t>(status);
  const int kind = static_cast<int>(digitValue(nibbleDigit(s, 1)));
  const int c = static_cast<int>(digitValue(nibbleDigit(s, 0)));
  switch (kind) {
    case NoteOff: {
      const int note = data.next();
      const int velocity = data.next();
      noteOff(player, c, note, velocity, NoteOff);
      break;
    }
    case NoteOn: {
      const int note = data.next();
      const int velocity = data.next();
      if (velocity == 0) {
        noteOff(player, c, note, velocity, NoteOn);
      } else {
        noteOn(player, c, note, velocity);
      }
      break;
    }
    case ProgramChange:
      programChange(player, c, data.next());
      break;
    case KeyPressure: {
      const int note = data.next();
      const int pressure = data.next();
      if (player.config.generalMidi) player.device->keyPressure(c, note, pressure);
      break;
    }
    case ControlChange: {
      const int controller = data.next();
      const int value = data.next();
      if (player.config.generalMidi) controlChange(player, c, controller, value);
      break;
    }
    case PitchBend: {
      const int low = data.next();
      const int high = data.next();
      if (player.config.generalMidi) pitchBend(player, c, low, high);
      break;
    }
    case ChannelPressure: {
      const int pressure = data.next();
      if (player.config.generalMidi) player.device->channelPressure(c, pressure);
      break;
    }
    default:
      break;
  }
}

// The song's time moves on by the delta just passed; the display follows each whole second.
void advanceSongPosition(Player& player, float deltaTicks) {
  Display& d = player.display;
  d.songSeconds += deltaSeconds(player.timing.tempoBpm, player.midi.division, deltaTicks);
  if (!player.device->waitsInRealTime()) return;
  const auto second = static_cast<std::int64_t>(std::floor(d.songSeconds));
  if (second == d.shownSecond) return;
  d.shownSecond = second;
  showSongPosition(player.console, d.songSeconds, player.midi.lengthSeconds);
}

}  // namespace

StepResult eventStep(Player& player) {

  player.timing.deltaTicks = readVarLen(player.midi.file);
  if (player.timing.tempoBpm == 0) player.timing.tempoBpm = 120;
  player.device->passDelta(player.timing.deltaTicks);
  refreshTimeline(player, player.timing.deltaTicks);
  advanceSongPosition(player, player.timing.deltaTicks);
  dispatchEvent(player);
  return player.midi.file.exhausted() ? StepResult::End : StepResult::Continue;
}

void dispatchEvent(Player& player) {
  MidiInput& midi = player.midi;
  const int s = readByte(midi.file);
  if (midi.file.exhausted()) return;  // no status byte: the file has ended
  if (s == MetaStatus) {
    midi.runningStatus = 0;
    metaEvent(player);
  } else if (s == SysExStatus || s == SysExContinuation) {
    midi.runningStatus = 0;
    sysExEvent(player, s);
  } else if (s < 0x80) {
    // Running status: a data byte where a status byte belongs repeats the last channel
    // message's status; with none, the byte is passed over.
    if (midi.runningStatus != 0) channelMessage(player, midi.runningStatus, {midi.file, s});
  } else if (s < 0xF0) {
    midi.runningStatus = s;
    channelMessage(player, s, {midi.file, -1});
  } else if (s < 0xF8) {
    midi.runningStatus = 0;  // system common messages cancel running status
  }
}

}  // namespace kelvoran
