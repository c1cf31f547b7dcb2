#include "midi/meta_events.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: meta and system-exclusive events are not dispatched so far.
void metaEvent(Player&) {}
void sysExEvent(Player&) {}

}  // namespace kelvoran
