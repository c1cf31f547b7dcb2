// Meta events (status FFh) and system-exclusive events (F0h, F7h).
#pragma once

namespace kelvoran {

class ByteReader;
struct EventTargets;

void metaEvent(const EventTargets& to);
void sysExEvent(ByteReader& file);

}  // namespace kelvoran
