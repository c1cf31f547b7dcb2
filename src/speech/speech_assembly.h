// Spoken lyrics: a lyric text becomes a file of joined phoneme recordings, which the mixer
// plays into the rendered wave file at the speech channel's pitch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_file.h"
#include "speech/clear_speech.h"

namespace kelvoran {

class Notices;
struct Config;
struct Services;

struct Speech {
  std::int16_t speechReady = 0;  // 1 from the first speech file on
  float speechReadPos = 0;       // bytes read from the speech file since the last reset
  float speechTargetPos = 0;     // fractional playback position since the last reset
  float speechSample = 0;        // the mixer's speech value, (byte - 128) * 2
  std::string speechBuffer;      // phoneme samples not yet written to the speech file
  ByteReader speechFile;         // the assembled speech, read back by the mixer
  std::string pendingLyric;      // the lyric text to speak next; empty for none
  ClearSpeech clear;             // --clear-speech: the analysed recordings and the text's speech
};

// Where the phonemes of the word being spoken are shown; the display draws them.
class PhonemeScreen {
 public:
  virtual void showPhonemes(const std::string& list) = 0;

 protected:
  ~PhonemeScreen() = default;
};

// What speaking a lyric reads and shows on: the speech data path, the files of the run, and
// the screen, where the phonemes are shown.
struct SpeechSource {
  const Config& config;
  const Services& services;
  PhonemeScreen& screen;
};

// Scratch files in the working directory: the pending text, and the assembled speech (raw
// 8-bit samples, no header), which is written and then read back under the same name.
inline constexpr const char* speechTextFileName = "Text.TMP";
inline constexpr const char* speechFileName = "tts.wav";

// Speech switched on that cannot be heard, said on standard error: at start for a missing or
// impossible speech channel and a missing speech folder, at the end for a channel that never
// sounded a note.
void reportImpossibleSpeech(const Config& config, const Services& services, Notices& notices);
void reportSilentSpeechChannel(const Config& config, int speechPitch, Notices& notices);

// Turns a pending lyric text into a new speech file and restarts playback at its first byte;
// does nothing while no text is pending. Called by the mixer once per sample.
void assembleSpeech(Speech& speech, const SpeechSource& source);

// The next speech byte (0-255) at the speech channel's pitch, or -1 when this sample reads
// none (rate below 1, no pitch yet, or the speech file exhausted).
int nextSpeechByte(Speech& speech, int speechPitch);

}  // namespace kelvoran
