// The PC-speaker output: one short beep per note-on, a click for every drum note.
#pragma once

#include "timing/timing.h"

namespace kelvoran {

struct ToneGenerator;

// A note's pitch for the speaker tone, in hertz: notes from 84 up are folded down by octaves
// into 72-83 (so no tone is above about 988 Hz).
double foldedNoteFrequency(int note);

// The speaker part of a device note-on, with the note's frequency after octave folding.
// `voiceCount` is the number of notes sounding before this one is counted. Whether a tone
// was requested (a note too low for the speaker gives none).
bool speakerNoteOn(ToneGenerator& tones, Timing& timing, int voiceCount, double frequency,
                   int channel);

}  // namespace kelvoran
