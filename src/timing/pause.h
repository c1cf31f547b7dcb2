// Space in the live modes: playback holds where it is until Space again.
#pragma once

namespace kelvoran {

struct Player;

// Pauses playback: the output silences what sounds, "PAUSED" is shown and the program waits
// for Space, or for a key or signal that ends the run (left for the next poll to read).
// Playback then goes on with the next event. False, and nothing done, for an output that does
// not play in real time: there Space means nothing.
bool pausePlayback(Player& player);

}  // namespace kelvoran
