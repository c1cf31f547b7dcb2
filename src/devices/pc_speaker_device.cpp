// The PC speaker: one short tone per note-on, heard through the audio output (which then
// paces playback) or a speaker device, or written into a WAV file.
#include "devices/fm_voices.h"
#include "devices/audio_device.h"
#include "devices/pc_speaker.h"
#include "shell/player.h"

namespace kelvoran {
namespace {

class PcSpeakerDevice : public AudioDevice {
 public:
  using AudioDevice::AudioDevice;

  // The sound starts before the screen is taken over, so that a warning about a missing
  // audio device stays readable.
  void startUp() override { player_.services.audio->open(); }
  void noteOn(int channel, int note, int velocity) override {
    OutputDevice::noteOn(channel, note, velocity);
    // A bend (General MIDI playback) bends the tones that start after it.
    const double bend = bendFactor(player_.midi.controls[static_cast<std::size_t>(channel)]);
    speakerNoteOn(*player_.services.tones, player_.timing, player_.midi.voiceCount,
                  foldedNoteFrequency(note) * bend, channel);
  }
  // A duration of 0 cuts the tone in progress.
  void pause() override { player_.services.tones->request(0, 0); }

 protected:
  bool passOnAudioClock(double seconds) override { return speakerPassTime(player_, seconds); }
};

}  // namespace

std::unique_ptr<OutputDevice> makePcSpeakerDevice(Player& player) {
  return std::make_unique<PcSpeakerDevice>(player);
}

}  // namespace kelvoran
