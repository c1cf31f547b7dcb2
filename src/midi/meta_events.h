// Meta events (status FFh) and system-exclusive events (F0h, F7h).
#pragma once

namespace kelvoran {

class ByteReader;
struct EventTargets;

void metaEvent(const EventTargets& to);
// A system-exclusive event of status F0h or F7h: its bytes are read past, and with General
// MIDI playback handed to the device.
void sysExEvent(const EventTargets& to, int status);

}  // namespace kelvoran
