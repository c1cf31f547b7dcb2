// What the FM chip makes of a channel's General MIDI controls: the attenuation of its
// total-level registers and the outputs its pan selects. Only the FM voices need them.
#pragma once

#include "midi/channel_controls.h"

namespace kelvoran {

// The General MIDI attenuation (gmAttenuationDb) in the chip's total-level steps of 0.75 dB,
// to the nearest; a silent channel (volume or expression 0) gets the whole range of 63 steps.
int fmAttenuationSteps(int volume, int expression, int fullVolume = ChannelControls::defaultVolume);
int fmAttenuationSteps(const ChannelControls& controls);

// Whether the attenuation passes what the chip's total level can give (63 steps) by more than
// two steps, so that the FM voices must be silenced instead: volume or expression at 0, or
// (at the full volume 100) 6 and below.
bool fmChannelSilent(const ChannelControls& controls);

// The outputs a pan selects, as the FM chip's output bits 4-5 count them: 1 left only, 3 both,
// 2 right only.
int panOutputs(int pan);

}  // namespace kelvoran
