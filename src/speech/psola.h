// Speech at another pitch and the same speed: pitch-synchronous overlap-add. Each grain, two
// periods of the recording around a pitch mark under a Hann window, is laid down again at
// marks spaced by the new period; time runs one sample of the recording per output sample, so
// the speech keeps the length it has at the reference pitch.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "speech/pitch_marks.h"

namespace kelvoran {

// The speech of one text, played at the pitch of the moment.
struct PsolaVoice {
  std::vector<float> samples;    // the joined recordings, centred on 0
  std::vector<PitchMark> marks;  // theirs, in order
  std::vector<float> out;        // the overlap-added output, with room either side
  std::size_t played = 0;        // output samples given so far
  double nextGrain = 0;          // where the next grain is centred
  std::size_t nearestMark = 0;   // the analysis mark nearest the last grain
};

// Appends a recording and its marks to the text's speech.
void appendToPsola(PsolaVoice& voice, const std::vector<float>& samples,
                   const std::vector<PitchMark>& marks);

// Restarts the playback at the start of the speech; before the first call of a new text.
void restartPsola(PsolaVoice& voice);

// The next output sample at `factor` times the recorded pitch (factor > 0), or nothing once
// the speech is over: as many samples as the recording has.
std::optional<float> nextPsolaSample(PsolaVoice& voice, double factor);

}  // namespace kelvoran
