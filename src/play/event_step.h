// One event step: delta time, wait or render, display refresh, one event.
#pragma once

#include "midi/event_reader.h"
#include "midi/midi_file.h"

namespace kelvoran {

class ChannelState;
class LiveDisplay;
class LoopPoints;
class OplChip;
class OutputDevice;
struct Instruments;
struct Timing;

// What the events of a song reach: the reader they come from and the song's length and lyric
// type, the timing they change, the channel state the dispatcher keeps, the device and the
// display they are handed to, and the chip, which every end of track keys off.
struct EventTargets {
  EventReader& reader;
  const MidiInput& midi;
  Timing& timing;
  ChannelState& channels;
  const Instruments& instruments;
  OutputDevice& device;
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

// Reads one event and executes it.
void dispatchEvent(const EventTargets& to);

// Executes one event as read.
void executeEvent(const EventTargets& to, const MidiEvent& event);

}  // namespace kelvoran
