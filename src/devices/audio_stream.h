// The audio stream an FM or PC-speaker device owns: the output it is heard through, and its
// event time in frames. Time passing on the device moves the event time on; the output then
// asks the device's sound for what it can take, up to the event time and never past it, so a
// register write made at an event is heard at its own frame.
//
// The stream is pulled on the thread of the event step, a block at a time as a sound device's
// queue has room (its clock paces playback) or at once into a file. The chip is thus written
// and rendered on one thread without a lock; only finished blocks cross to the sound device's
// own thread, through its queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio_output.h"
#include "timing/timing.h"

namespace kelvoran {

struct Pacing;

class AudioStream {
 public:
  explicit AudioStream(AudioOutput& output) : output_(output) {}
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Opens the output for what the device plays, as warnings name it ("FM playback"); false
  // when there is none, and the device keeps time on the clock.
  bool open(std::string heardAs);
  bool isOpen() const { return output_.isOpen(); }
  // Whether the sound only goes to a file, so the stream need not wait in real time.
  bool isCapture() const { return output_.isCapture(); }
  std::optional<SoundCapacity> capacity() const { return output_.capacity(); }
  // The frames the whole render will hold, or none when the song does not decide them.
  void expectFrames(std::optional<std::uint64_t> frames) { output_.expectFrames(frames); }
  void preferSmallBuffer() { output_.preferSmallBuffer(); }
  // Nothing sounds for a while: the output may stop playing its own silence.
  void rest() { output_.rest(); }

  // Playback has passed `seconds` more: the event time moves on by the frames returned.
  std::int64_t advance(double seconds);
  // The output takes `sound` up to the event time, a slice at a time: between slices the
  // screen is shown, Escape, q or a stop request end it early and Space pauses. The frames
  // left untaken (dropped: the song goes on from the event time); none, and nothing taken,
  // when no output is open.
  std::optional<std::int64_t> catchUp(AudioSource& sound, const Pacing& pacing);
  // Plays the next `frames` of `sound` at once, past the event time: a tone that sounds to
  // its end before the next may start.
  void playOn(AudioSource& sound, std::int64_t frames) { output_.play(sound, frames); }

 private:
  AudioOutput& output_;
  AudioClock clock_;
  std::int64_t due_ = 0;  // frames of the event time the output has not taken yet
};

}  // namespace kelvoran
