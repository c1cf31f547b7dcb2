#include "midi/event_step.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "devices/output_device.h"
#include "display/live_display.h"
#include "midi/channel_state.h"
#include "midi/meta_events.h"
#include "midi/readers.h"
#include "pcm/instruments.h"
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

// The device lets the note go before the display and the channel state follow.
void noteOff(const EventTargets& to, int c, int note, int velocity, int sentStatusKind) {
  to.channels.countNoteOff();
  to.device.noteOff(c, note, velocity, sentStatusKind == NoteOn);
  to.channels.clearNoteSounding(c, note);
  to.display.showNoteOff(c);
  to.channels.clearLevel(c);
}

// A note the device dropped leaves the channel's level as it was; it still counts as sounding.
void noteOn(const EventTargets& to, int c, int note, int velocity) {
  if (to.device.noteOn(c, note, velocity)) to.channels.setLevel(c, velocity);
  to.channels.markNoteSounding(c, note);
  to.channels.countNoteOn();
  to.display.showNoteOn(c, velocity);
}

void programChange(const EventTargets& to, int c, int program) {
  to.device.programChange(c, program);
  to.channels.setFmInstrument(c, programRecord(to.instruments, program));
  to.display.showProgramChange(c, program);
}

void channelMessage(const EventTargets& to, int status, DataBytes data) {
  const auto s = static_cast<std::uint8_t>(status);
  const int kind = s >> 4;
  const int c = s & 0x0F;
  switch (kind) {
    case NoteOff: {
      const int note = data.next();
      const int velocity = data.next();
      noteOff(to, c, note, velocity, NoteOff);
      break;
    }
    case NoteOn: {
      const int note = data.next();
      const int velocity = data.next();
      if (velocity == 0) {
        noteOff(to, c, note, velocity, NoteOn);
      } else {
        noteOn(to, c, note, velocity);
      }
      break;
    }
    case ProgramChange:
      programChange(to, c, data.next());
      break;
    case KeyPressure: {
      const int note = data.next();
      const int pressure = data.next();
      if (to.generalMidi) to.device.keyPressure(c, note, pressure);
      break;
    }
    case ControlChange: {
      const int controller = data.next();
      const int value = data.next();
      if (to.generalMidi) {
        const ControlEffect effect = to.channels.controlChange(c, controller, value);
        to.device.controlChange(c, controller, value, effect);
      }
      break;
    }
    case PitchBend: {
      const int low = data.next();
      const int high = data.next();
      if (to.generalMidi) {
        to.channels.pitchBend(c, low, high);
        to.device.pitchBend(c, low, high);
      }
      break;
    }
    case ChannelPressure: {
      const int pressure = data.next();
      if (to.generalMidi) to.device.channelPressure(c, pressure);
      break;
    }
    default:
      break;
  }
}

}  // namespace

StepResult eventStep(const EventTargets& to) {
  Timing& timing = to.timing;
  timing.deltaTicks = readVarLen(to.midi.file);
  if (timing.tempoBpm == 0) timing.tempoBpm = 120;
  to.device.passDelta(timing.deltaTicks);
  to.display.refreshTimeline(timing.deltaTicks);
  // The song's time moves on by the delta just passed; the display follows each whole second.
  to.display.advanceSongPosition(
      deltaSeconds(timing.tempoBpm, timing.division, timing.deltaTicks), to.midi.lengthSeconds,
      to.device.waitsInRealTime());
  dispatchEvent(to);
  return to.midi.file.exhausted() ? StepResult::End : StepResult::Continue;
}

void dispatchEvent(const EventTargets& to) {
  MidiInput& midi = to.midi;
  const int s = readByte(midi.file);
  if (midi.file.exhausted()) return;  // no status byte: the file has ended
  if (s == MetaStatus) {
    midi.runningStatus = 0;
    metaEvent(to);
  } else if (s == SysExStatus || s == SysExContinuation) {
    midi.runningStatus = 0;
    sysExEvent(to, s);
  } else if (s < 0x80) {
    // Running status: a data byte where a status byte belongs repeats the last channel
    // message's status; with none, the byte is passed over.
    if (midi.runningStatus != 0) channelMessage(to, midi.runningStatus, {midi.file, s});
  } else if (s < 0xF0) {
    midi.runningStatus = s;
    channelMessage(to, s, {midi.file, -1});
  } else if (s < 0xF8) {
    midi.runningStatus = 0;  // system common messages cancel running status
  }
}

}  // namespace kelvoran
