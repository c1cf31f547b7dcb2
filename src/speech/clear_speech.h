// Spoken lyrics made to be understood in the mix (--clear-speech): the speech follows the
// melody's pitch without changing its speed. Each phoneme recording is read and analysed once
// and kept; a text's speech is joined from them together with their pitch marks.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "speech/psola.h"

namespace kelvoran {

// One phoneme recording as it is spoken: its samples without the skipped first third.
struct SpokenPhoneme {
  std::string bytes;           // 8-bit unsigned, as they go to the speech file
  std::vector<float> samples;  // the same, centred on 0
  std::vector<PitchMark> marks;
};

struct ClearSpeech {
  std::unordered_map<std::string, std::optional<SpokenPhoneme>> phonemes;  // by file; none: missing
  PsolaVoice voice;
};

// The recording's kept bytes analysed: its samples and pitch marks.
SpokenPhoneme analysePhoneme(std::string keptBytes);

// The speech value of the next output sample at the speech channel's pitch, in the units of
// the mix (a speech byte b adds (b - 128) * 2): 0 without a pitch and once the text is spoken.
float nextClearSpeechValue(ClearSpeech& clear, int speechPitch);

}  // namespace kelvoran
