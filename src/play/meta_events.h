// Meta events (status FFh) and system-exclusive events (F0h, F7h), as the reader decoded them.
#pragma once

#include "midi/event_reader.h"

namespace kelvoran {

struct EventTargets;

void metaEvent(const EventTargets& to, const MetaEvent& event);
void tempoEvent(const EventTargets& to, const TempoEvent& event);
void endOfTrack(const EventTargets& to);
// A system-exclusive event: its bytes were read past, and with General MIDI playback they are
// handed to the device.
void sysExEvent(const EventTargets& to, const SysExEvent& event);

}  // namespace kelvoran
