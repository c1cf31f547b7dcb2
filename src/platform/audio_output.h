// The audio output of the live devices: 16-bit stereo samples at 44100 Hz, mixed from every
// source added to it (the FM chip; a tone generator can join it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvoran {

// Something that produces sound sample by sample.
struct AudioSource {
  virtual ~AudioSource() = default;
  // The next `frames` stereo frames, interleaved left, right.
  virtual void render(std::int16_t* stereo, int frames) = 0;
};

// The most sound a file can hold: its seconds, and its bytes for the user.
struct SoundCapacity {
  double seconds = 0;
  std::uint64_t bytes = 0;
};

struct AudioOutput {
  static constexpr int sampleRate = 44100;

  virtual ~AudioOutput() = default;
  // Adds a source to the mix; the output does not own it.
  virtual void addSource(AudioSource& source) = 0;
  // Opens the device or file once; later calls report the first result. False when there
  // is none: then nothing is rendered and playback keeps time on the clock.
  virtual bool open() = 0;
  virtual bool isOpen() const = 0;
  // Renders `frames` frames from the sources and queues them. A device blocks while it has
  // enough queued, so its clock paces the caller; a file takes them at once.
  virtual void play(std::int64_t frames) = 0;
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

// Sums the sources' next `frames` frames into `out` (resized to 2 x frames), limited to the
// 16-bit range so that several loud sources clip instead of wrapping round.
class AudioMixer {
 public:
  void addSource(AudioSource& source) { sources_.push_back(&source); }
  void mix(std::vector<std::int16_t>& out, int frames);

 private:
  std::vector<AudioSource*> sources_;
  std::vector<std::int16_t> scratch_;
  std::vector<std::int32_t> sum_;
};

}  // namespace kelvoran
