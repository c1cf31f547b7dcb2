// Room for the spoken lyrics in the mix (--clear-speech): while a word sounds the music is
// ducked by a side-chain gain, cut further where the voice's consonants are heard, and the
// melody's voice is notched at its note, which lies in the band of the voice; the speech
// itself is added at full scale, and the music gives way where the two together would clip.
#pragma once

namespace kelvoran {

// The side-chain gain: down by this much while a word sounds, reached and left in straight
// lines of decibels over the attack and the release.
inline constexpr float duckDepthDecibels = 12;
inline constexpr float duckAttackSeconds = 0.010f;
inline constexpr float duckReleaseSeconds = 0.150f;
// The presence cut: around this frequency, where the voice's consonants are heard, the music
// is cut this much more than the duck (a wide peaking cut), coming in and going with it.
inline constexpr double presenceCutDecibels = 18;
inline constexpr double presenceCutHz = 3000;

// A second-order filter, direct form I, its coefficients normalised by a0.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The band of the presence cut, tuned once.
Biquad presenceBand();

struct SpeechRoom {
  float duckDecibels = 0;  // 0 (none) down to -duckDepthDecibels
  double duckGain = 1;     // the same as a factor
  double notchHz = 0;      // the melody's note, where `notch` is tuned; 0: not yet
  Biquad notch;
  Biquad presence = presenceBand();  // what the presence cut takes a share of
};

// Tunes the notch to the melody's sounding note (Hz > 0); keeps it where it is for 0.
void tuneMelodyNotch(SpeechRoom& room, double hz);

// One output sample around the silence (-128 to 127 and beyond, before the clamp): the music
// without the melody channel, that channel's voices, and the speech value of this sample,
// with `speaking` while a word sounds.
float makeRoomForSpeech(SpeechRoom& room, float music, float melody, float speech, bool speaking);

}  // namespace kelvoran
