// The audio output of the live devices: 16-bit stereo samples at 44100 Hz, pulled from the
// device that plays through it (the FM chip's, or the PC speaker's tones).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kelvoran {

// Something that produces sound sample by sample.
struct AudioSource {
  virtual ~AudioSource() = default;
  // The next `frames` stereo frames, interleaved left, right.
  virtual void render(std::int16_t* stereo, int frames) = 0;
};

// What a device without sound of its own plays, so that its output still keeps the time.
struct Silence : AudioSource {
  void render(std::int16_t* stereo, int frames) override {
    std::fill(stereo, stereo + 2 * static_cast<std::ptrdiff_t>(std::max(frames, 0)), std::int16_t{0});
  }
};

// The most sound a file can hold: its seconds, and its bytes for the user.
struct SoundCapacity {
  double seconds = 0;
  std::uint64_t bytes = 0;
};

struct AudioOutput {
  static constexpr int sampleRate = 44100;

  virtual ~AudioOutput() = default;
  // Opens the device or file once; later calls report the first result. False when there
  // is none: then nothing is rendered and playback keeps time on the clock.
  virtual bool open() = 0;
  virtual bool isOpen() const = 0;
  // Plays the next `frames` frames of `source`, asking it for a block each time it can take
  // one: a device once its queue has room, so its clock paces the caller; a file at once.
  // The source is rendered on the caller's thread only: a device's own audio thread sees
  // finished blocks, never the source.
  virtual void play(AudioSource& source, std::int64_t frames) = 0;
  // Ends the output (a file gets its final header). An empty text, or what failed.
  virtual std::string close() = 0;
  // Asked before open() by a live instrument: what it plays is to be heard at once, so a
  // device keeps as little queued as it can. A file has no buffer to keep small.
  virtual void preferSmallBuffer() {}
  // Nothing is to be played for a while (a live instrument at rest): a device may stop
  // asking for samples until the next play(), so that silence costs nothing.
  virtual void rest() {}
  // Whether the sound only goes to a file, so playback need not wait in real time.
  virtual bool isCapture() const { return false; }
  // How much sound a file can hold; none for a device, which plays for ever.
  virtual std::optional<SoundCapacity> capacity() const { return std::nullopt; }
  // The frames the whole render will hold, said before the first is played, or none when they
  // are not known: a stream, which cannot go back to its header, starts with them there.
  virtual void expectFrames(std::optional<std::uint64_t> /*frames*/) {}

  // What is heard through the output, as its warnings name it ("FM playback"); set before
  // open() by the device that plays through it.
  void setHeardAs(std::string what) { heardAs_ = std::move(what); }
  const std::string& heardAs() const { return heardAs_; }

 private:
  std::string heardAs_ = "playback";
};

}  // namespace kelvoran
