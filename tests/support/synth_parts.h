// The software synthesizer's parts on their own, as the wave-file device owns them, over the
// settings, files and channels of a run.
#pragma once

#include "pcm/mixer.h"
#include "pcm/pcm_voices.h"
#include "pcm/wave_files.h"
#include "shell/run.h"
#include "speech/speech_assembly.h"

namespace kelvoran::test {

struct SynthParts {
  explicit SynthParts(Run& r) : run(r) {}

  Run& run;
  PcmVoices pcm;
  Mixer mixer;
  WaveOutput wave;
  Speech speech;
  SpeechSource source{run.config, run.services, run.messages};

  Synth synth() {
    return {run.timing, run.instruments, run.channels, pcm, mixer, wave, speech, source};
  }
  void noteOn(int channel, int note, int velocity) {
    pcmNoteOn(pcm, run.config, channel, note, velocity);
  }
  void noteOff(int channel, int note) { pcmNoteOff(pcm, channel, note); }
  void render(float deltaTicks) { renderDelta(synth(), deltaTicks); }
  void finish() { finishWaveFile(wave, run.messages, run.console, run.services); }
};

}  // namespace kelvoran::test
