// The software synthesizer: every delta time is rendered into TEMP.WAV, which becomes OUT.WAV
// at either end of the run. Nothing waits.
#include "devices/output_device.h"
#include "pcm/mixer.h"
#include "pcm/wave_files.h"
#include "shell/player.h"
#include "speech/speech_assembly.h"

namespace kelvoran {
namespace {

class WaveFileDevice : public OutputDevice {
 public:
  using OutputDevice::OutputDevice;

  void prepareFiles() override {
    prepareWaveFile(player_);
    createRawSampleFile(player_);
    reportImpossibleSpeech(player_);
  }
  bool waitsInRealTime() const override { return false; }
  void passDelta(float deltaTicks) override { renderDelta(player_, deltaTicks); }
  bool finishRender() override {
    // Only a song played to its end shows that the speech channel never sounded.
    if (player_.midi.file.exhausted()) reportSilentSpeechChannel(player_);
    finishWaveFile(player_);
    return true;
  }
  bool canRenderToFile() const override { return true; }
  std::string renderedFileName() const override {
    return shownWaveName(player_, OutputFile::Completion::Partial);
  }
  std::optional<double> renderedSeconds() const override {
    const WaveOutput& wave = player_.wave;
    const double samples =
        static_cast<double>(wave.rawSampleFile.bytesWritten() + wave.sampleBuffer.size());
    return samples / waveSampleRate;
  }
};

}  // namespace

std::unique_ptr<OutputDevice> makeWaveFileDevice(Player& player) {
  return std::make_unique<WaveFileDevice>(player);
}

}  // namespace kelvoran
