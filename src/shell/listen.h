// --listen: what arrives on a live MIDI input played in the run's output mode, on the playing
// screen, until the input ends or a key or signal ends the run.
#pragma once

#include "platform/live_midi_input.h"

namespace kelvoran {

struct Run;

// After the loader: opens the source and plays each message as it arrives. Live outputs
// sound at once (the FM chip and the speaker through a small audio buffer); a render into a
// file gets each message at its arrival time, from the first message on. Every end keys off
// what sounds; a source that vanishes ends as a run-time failure.
[[noreturn]] void listen(Run& run, const ListenSource& source);

}  // namespace kelvoran
