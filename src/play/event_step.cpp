#include "play/event_step.h"

#include <variant>

#include "devices/event_sink.h"
#include "devices/pacer.h"
#include "display/live_display.h"
#include "midi/channel_state.h"
#include "midi/event_source.h"
#include "midi/midi_header.h"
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
  to.sink.noteOff(c, note, velocity, sentStatusKind == NoteOn);
  to.channels.clearNoteSounding(c, note);
  to.display.showNoteOff(c);
  to.channels.clearLevel(c);
}

// A note the device dropped leaves the channel's level as it was; it still counts as sounding.
void noteOn(const EventTargets& to, int c, int note, int velocity) {
  if (to.sink.noteOn(c, note, velocity)) to.channels.setLevel(c, velocity);
  to.channels.markNoteSounding(c, note);
  to.channels.countNoteOn();
  to.display.showNoteOn(c, velocity);
}

void programChange(const EventTargets& to, int c, int program) {
  to.loop.programChanged(c, program);
  to.sink.programChange(c, program);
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
      if (to.generalMidi) to.sink.keyPressure(c, m.data1, m.data2);
      break;
    case ControlChange:
      // Controller 111 marks a loop's start, as game music writes it.
      if (m.data1 == loopStartController) {
        if (to.loop.markStart(to.source, to.channels, to.timing)) to.sink.markLoopStart();
      }
      if (to.generalMidi) {
        const ControlEffect effect = to.channels.controlChange(c, m.data1, m.data2);
        to.sink.controlChange(c, m.data1, m.data2, effect);
      }
      break;
    case PitchBend:
      if (to.generalMidi) {
        to.channels.pitchBend(c, m.data1, m.data2);
        to.sink.pitchBend(c, m.data1, m.data2);
      }
      break;
    case ChannelPressure:
      if (to.generalMidi) to.sink.channelPressure(c, m.data1);
      break;
    default:
      break;
  }
}

}  // namespace

StepResult eventStep(const EventTargets& to) {
  Timing& timing = to.timing;
  timing.deltaTicks = to.source.readDelta();
  if (timing.tempoBpm == 0) timing.tempoBpm = startingTempoBpm;
  to.pacer.passDelta(timing.deltaTicks);
  to.display.refreshTimeline(timing.deltaTicks);
  // The song's time moves on by the delta just passed; the display follows each whole second
  // (of the output's own time where that runs apart).
  if (to.source.hasPosition()) {
    to.display.advanceSongPosition(
        deltaSeconds(timing.tempoBpm, timing.division, timing.deltaTicks),
        to.source.lengthSeconds(), to.pacer.waitsInRealTime(), to.pacer.playedSeconds());
  }
  executeEvent(to, to.source.readEvent());
  return to.source.atEnd() ? StepResult::End : StepResult::Continue;
}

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
