// The PC-speaker output: one short beep per note-on, a click for every drum note.
#pragma once

#include "timing/timing.h"

namespace kelvoran {

struct Player;
struct ToneGenerator;

struct SpeakerOutput {
  AudioClock audioClock;  // audio time of the synthesised speaker's output
};

// The speaker part of a device note-on, with the note's frequency after octave folding.
// `voiceCount` is the number of notes sounding before this one is counted.
void speakerNoteOn(ToneGenerator& tones, Timing& timing, int voiceCount, double frequency,
                   int channel);

// Lets playback time pass on an open audio output; false when there is none.
bool speakerPassTime(Player& player, double seconds);

}  // namespace kelvoran
