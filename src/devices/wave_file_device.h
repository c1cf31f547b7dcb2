// The software synthesizer: every delta time is rendered into TEMP.WAV, which becomes OUT.WAV
// at either end of the run, with the lyrics spoken into it. Nothing waits.
#pragma once

#include <cstdint>
#include <optional>

#include "devices/output_device.h"
#include "pcm/mixer.h"
#include "pcm/pcm_voices.h"
#include "pcm/wave_files.h"
#include "speech/speech_assembly.h"

namespace kelvoran {

class ChannelState;
class Notices;
struct Config;
struct Instruments;

class WaveFileDevice : public OutputDevice {
 public:
  WaveFileDevice(Pacing pacing, const Config& config, WaveFinishScreen& finishScreen,
                 PhonemeScreen& phonemeScreen, const Instruments& instruments,
                 const ChannelState& channels, Notices& notices);

  void prepareFiles() override;
  bool waitsInRealTime() const override { return false; }
  bool noteOn(int channel, int note, int velocity) override;
  void noteOff(int channel, int note, int velocity, bool asNoteOn) override;
  void controlChange(int channel, int controller, int value, ControlEffect effect) override;
  void pitchBend(int channel, int low, int high) override;
  void lyric(const std::string& text) override {
    speech_.pendingLyric = text;
    lyricsSeen_ = true;
  }
  void passDelta(float deltaTicks) override { renderDelta(synth(), deltaTicks); }
  void prepareRender(const RenderPlan& plan) override;
  bool finishRender(bool playedToEnd) override;
  void discardFiles() override { discardRawSampleFile(wave_); }
  bool canRenderToFile() const override { return true; }
  std::string renderedFileName() const override {
    return shownWaveName(wave_, pacing_.services, OutputFile::Completion::Partial);
  }
  const OutputFile* ownOutput() const override { return wave_.ownOutput.get(); }
  std::optional<double> renderedSeconds() const override;
  std::optional<SoundCapacity> renderCapacity() const override { return waveFileCapacity(wave_.format); }

  void markLoopStart() override { loopStart_ = LoopStart{pcm_, mixer_.noiseState}; }
  void returnToLoopStart() override;

  const PcmVoices& voices() const { return pcm_; }
  const Speech& speech() const { return speech_; }

 private:
  Synth synth() {
    return {pacing_.timing, instruments_, channels_, pcm_, mixer_, wave_, speech_, speechSource_};
  }

  const Config& config_;
  WaveFinishScreen& finishScreen_;
  const Instruments& instruments_;
  const ChannelState& channels_;
  Notices& notices_;
  SpeechSource speechSource_;

  PcmVoices pcm_;
  Mixer mixer_;
  // The voices (their phases run on from note to note) and the noise at a loop's start.
  struct LoopStart {
    PcmVoices pcm;
    std::uint32_t noiseState;
  };
  std::optional<LoopStart> loopStart_;
  WaveOutput wave_;
  Speech speech_;
  bool lyricsSeen_ = false;  // a lyric came to be spoken
};

}  // namespace kelvoran
