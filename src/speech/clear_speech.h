// Spoken lyrics made to be understood in the mix (--clear-speech): the speech follows the
// melody's pitch without changing its speed, and its quieter sounds are brought up. Each
// phoneme recording is read and analysed once and kept; a text's speech is joined from them
// together with their pitch marks.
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
  float gain = 0;         // the text's speech to full scale
  bool sounding = false;  // the last value given was one of the text's speech
};

// The recording's kept bytes analysed: its samples and pitch marks.
SpokenPhoneme analysePhoneme(std::string keptBytes);

// Starts the text's speech, joined into `voice`, from its first sample; evens out its level
// first (mild compression).
void startClearSpeech(ClearSpeech& clear);

// The speech value of the next output sample at the speech channel's pitch, in the units of
// the mix around the silence: the text's loudest sample comes near full scale (127); 0
// without a pitch and once the text is spoken.
float nextClearSpeechValue(ClearSpeech& clear, int speechPitch);

}  // namespace kelvoran
