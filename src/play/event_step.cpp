#include "play/event_step.h"

#include <variant>

#include "devices/output_device.h"
#include "display/live_display.h"
#include "midi/channel_state.h"
#include "midi/message_kinds.h"
#include "play/loop_points.h"
#include "play/meta_events.h"
#include "midi/instruments.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// Other channel messages than notes and program changes are read past but with -g.
constexpr int loopStartController = 111;
using namespace messageKind;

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
  to.loop.programChanged(c, program);
  to.device.programChange(c, program);
  to.channels.setFmInstrument(c, programRecord(to.instruments, program));
  to.display.showProgramChange(c, program);
}

void channelMessage(const EventTargets& to, const ChannelMessage& m) {
  const int c = m.channel;
  switch (m.kind) {
    case NoteOff:
      noteOff(to, c, m.data1, m.data2, NoteOff);
      break;
    case NoteOn:
      if (m.data2 == 0) {
        noteOff(to, c, m.data1, m.data2, NoteOn);
      } else {
        noteOn(to, c, m.data1, m.data2);
      }
      break;
    case ProgramChange:
      programChange(to, c, m.data1);
      break;
    case KeyPressure:
      if (to.generalMidi) to.device.keyPressure(c, m.data1, m.data2);
      break;
    case ControlChange:
      // Controller 111 marks a loop's start, as game music writes it.
      if (m.data1 == loopStartController) {
        if (to.loop.markStart(to.midi.file, to.reader, to.channels, to.timing)) to.device.markLoopStart();
      }
      if (to.generalMidi) {
        const ControlEffect effect = to.channels.controlChange(c, m.data1, m.data2);
        to.device.controlChange(c, m.data1, m.data2, effect);
      }
      break;
    case PitchBend:
      if (to.generalMidi) {
        to.channels.pitchBend(c, m.data1, m.data2);
        to.device.pitchBend(c, m.data1, m.data2);
      }
      break;
    case ChannelPressure:
      if (to.generalMidi) to.device.channelPressure(c, m.data1);
      break;
    default:
      break;
  }
}

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

StepResult eventStep(const EventTargets& to) {
  Timing& timing = to.timing;
  timing.deltaTicks = to.reader.readDelta();
  if (timing.tempoBpm == 0) timing.tempoBpm = 120;
  to.device.passDelta(timing.deltaTicks);
  to.display.refreshTimeline(timing.deltaTicks);
  // The song's time moves on by the delta just passed; the display follows each whole second.
  to.display.advanceSongPosition(
      deltaSeconds(timing.tempoBpm, timing.division, timing.deltaTicks), to.midi.lengthSeconds,
      to.device.waitsInRealTime());
  dispatchEvent(to);
  return to.reader.atEnd() ? StepResult::End : StepResult::Continue;
}

void dispatchEvent(const EventTargets& to) { executeEvent(to, to.reader.readEvent()); }

void executeEvent(const EventTargets& to, const MidiEvent& event) {
  std::visit(Overloaded{
                 [](const NoEvent&) {},
                 [&](const ChannelMessage& m) { channelMessage(to, m); },
                 [&](const MetaEvent& m) { metaEvent(to, m); },
                 [&](const TempoEvent& t) { tempoEvent(to, t); },
                 [&](const EndOfTrackEvent&) { endOfTrack(to); },
                 [&](const SysExEvent& x) { sysExEvent(to, x); },
             },
             event);
}

}  // namespace kelvoran
