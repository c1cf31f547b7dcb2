// What the FM chip and the PC speaker share as outputs: each owns its audio stream, heard
// through the sound device, whose clock then paces playback, or written into a WAV file, where
// time passes at once and the seconds written are the render's progress. Time passing moves
// the stream's event time on, and the stream takes the device's sound up to it.
#pragma once

#include <cstdint>
#include <optional>

#include "devices/audio_stream.h"
#include "devices/output_device.h"
#include "midi/song_length.h"
#include "platform/audio_output.h"

namespace kelvoran {

class AudioDevice : public OutputDevice {
 public:
  AudioDevice(Pacing pacing, AudioOutput& audio) : OutputDevice(std::move(pacing)), stream_(audio) {}

  bool waitsInRealTime() const override;
  void passSeconds(double seconds) override;
  std::optional<double> renderedSeconds() const override;
  std::optional<SoundCapacity> renderCapacity() const override;
  bool canRenderToFile() const override { return true; }
  bool pacedByLiveAudio() const override { return stream_.isOpen() && !stream_.isCapture(); }
  void preferSmallBuffer() override { stream_.preferSmallBuffer(); }
  void rest() override { stream_.rest(); }
  // A stream into a file is told its length where the song's bytes give it.
  void prepareRender(const RenderPlan& plan) override;

 protected:
  // What the stream renders: the device's sound as it is at the current event.
  virtual AudioSource& sound() = 0;
  // What paces the render's frames, where the song's walk can count them; none where not.
  virtual std::optional<AudioPacing> audioPacing() const { return AudioPacing::Waits; }
  // The frames of audio that a wait came to, before the stream takes them.
  virtual void framesPassed(std::int64_t /*frames*/) {}

  AudioStream stream_;

 private:
  // Lets the seconds pass as frames of the stream, so that its output paces playback; false
  // when no audio output is open (time then passes on the clock).
  bool passOnAudioClock(double seconds);

  double rendered_ = 0;
};

}  // namespace kelvoran
