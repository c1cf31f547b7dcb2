// What the FM chip and the PC speaker share as outputs: both are heard through the audio
// output, whose clock then paces playback, or written through it into a WAV file, where time
// passes at once and the seconds written are the render's progress.
#pragma once

#include <cstdint>
#include <optional>

#include "devices/output_device.h"
#include "midi/song_length.h"
#include "platform/audio_output.h"

namespace kelvoran {

class AudioDevice : public OutputDevice {
 public:
  AudioDevice(Pacing pacing, AudioOutput& audio) : OutputDevice(std::move(pacing)), audio_(audio) {}

  bool waitsInRealTime() const override;
  void passSeconds(double seconds) override;
  std::optional<double> renderedSeconds() const override;
  std::optional<SoundCapacity> renderCapacity() const override;
  bool canRenderToFile() const override { return true; }
  // A stream into a file is told its length where the song's bytes give it.
  void prepareRender(const RenderPlan& plan) override;

 protected:
  // What paces the render's frames, where the song's walk can count them; none where not.
  virtual std::optional<AudioPacing> audioPacing() const { return AudioPacing::Waits; }
  // The frames of audio that a wait came to, before they are played.
  virtual void framesPassed(std::int64_t /*frames*/) {}

  AudioOutput& audio_;

 private:
  // Lets the seconds pass as frames on the audio clock, so that the audio output paces
  // playback; false when no audio output is open (time then passes on the clock).
  bool passOnAudioClock(double seconds);

  AudioClock clock_;
  double rendered_ = 0;
};

}  // namespace kelvoran
