// One event step: delta time, wait or render, display refresh, one event.
#pragma once

#include "midi/event_reader.h"

namespace kelvoran {

class ChannelState;
class EventSink;
class EventSource;
class LiveDisplay;
class LoopPoints;
class OplChip;
class Pacer;
struct Instruments;
struct Timing;

// What the events of a song reach: the source they come from (which also tells the song's
// length and lyric type), the timing they change, the channel state the dispatcher keeps, the
// device's event sink and the display they are handed to, the device's pacer, which lets each
// delta time pass, and the chip, which every end of track keys off.
struct EventTargets {
  EventSource& source;
  Timing& timing;
  ChannelState& channels;
  const Instruments& instruments;
  EventSink& sink;
  Pacer& pacer;
  LiveDisplay& display;
  OplChip& chip;
  LoopPoints& loop;  // where the song's loop markers go
  // General MIDI playback (-g): the other channel messages and SysEx reach the device too.
  bool generalMidi;
};

// What the run does after a step: the next one; the end of the run by Escape, q or a stop
// request (the keys are read before the step, so its delta time stays unread); or the end of
// the file (a read has found no more bytes; the step still completed).
enum class StepResult { Continue, Escape, End };

// Reads a delta time and lets the device pass it, refreshes the display, then reads one event
// and executes it.
StepResult eventStep(const EventTargets& to);

// Executes one event as read.
void executeEvent(const EventTargets& to, const MidiEvent& event);

}  // namespace kelvoran
