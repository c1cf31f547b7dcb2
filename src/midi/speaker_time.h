// The PC speaker's own time, which runs apart from the song's: its tones sound one at a time,
// and a tone's request waits for the one before it to run out, so a chord takes as long as its
// notes one after another. Counted before the speed keys, as the song's time is.
#pragma once

#include <algorithm>

namespace kelvoran {

// What the speaker asks of its tone generator, in clock ticks of 1/18.2 s, and the time a
// melodic tone's request has already waited for the one before it (1/45 s), made up in the
// next wait. The walk that counts a render's frames uses the same numbers as playback.
struct SpeakerRequest {
  static constexpr float melodyTicks = 0.4f;  // about 22 ms
  static constexpr float drumTicks = 0.2f;    // about 11 ms
  static constexpr float compensationSeconds = 0.0222222228f;
};

// Quirk: at 7 and 14 notes sounding (before the new one is counted) a melodic note cuts the
// tone in progress short, as it always did.
inline bool cutsToneInProgress(int voiceCount) { return voiceCount == 7 || voiceCount == 14; }

class SpeakerTime {
 public:
  static constexpr double ticksPerSecond = 18.2;
  static constexpr double melodySeconds = 0.4 / ticksPerSecond;
  static constexpr double drumSeconds = 0.2 / ticksPerSecond;
  static constexpr double compensationSeconds = 0.0222222228;  // of a melodic tone's request

  // A delta time of the song has passed, `songSeconds` long: its wait, less what the last
  // melodic tone's request already spent.
  void delta(double songSeconds, float deltaTicks) {
    if (!(deltaTicks > 0)) return;
    const double wait = std::max(songSeconds - compensation_, 0.0);
    compensation_ = 0;
    seconds_ += wait;
    toneLeft_ = std::max(toneLeft_ - wait, 0.0);
  }
  // A tone was requested: a drum's click, or a melodic tone at `voiceCount` notes sounding.
  void tone(bool drum, int voiceCount) {
    if (!drum && cutsToneInProgress(voiceCount)) toneLeft_ = 0;
    seconds_ += toneLeft_;
    toneLeft_ = drum ? drumSeconds : melodySeconds;
    if (!drum) compensation_ = compensationSeconds;
  }
  double seconds() const { return seconds_; }

 private:
  double seconds_ = 0;
  double toneLeft_ = 0;  // of the tone sounding
  double compensation_ = 0;
};

}  // namespace kelvoran
