// The keys of a run, read once before each event step: Space pauses, Escape and q end the run,
// "+", "=" and "-" change the speed.
#pragma once

#include <cstdint>

namespace kelvoran {

class LiveDisplay;
class Pacer;
struct Console;
struct Services;
struct Timing;

// Pauses playback: the output silences what sounds, "PAUSED" is shown and the program waits
// for Space, or for a key or signal that ends the run (left for the next poll to read).
// Playback then goes on with the next event. False, and nothing done, for an output that does
// not play in real time: there Space means nothing.
bool pausePlayback(Pacer& pacer, const Services& services, Console& console);

// What a key ends: nothing, the run (Escape, q), or the song of a list ("n").
enum class KeyEnd : std::uint8_t { Nothing, Run, Song };

// Polls the keyboard once and acts on the key; what it ends. Only a run that plays in real
// time pauses and shows the new speed, which the display holds for a while: until the next
// key, or for speedNoticeSeconds by the services' clock.
KeyEnd readKey(Pacer& pacer, Timing& timing, const Services& services, Console& console,
               LiveDisplay& display);

}  // namespace kelvoran
