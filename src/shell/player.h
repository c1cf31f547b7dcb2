// All state of one run, one struct per subsystem, and the platform services it runs on.
// Nothing is global: a test makes a fresh Player with fake services.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/fm_bank.h"
#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "devices/pc_speaker.h"
#include "display/live_display.h"
#include "midi/midi_file.h"
#include "pcm/instruments.h"
#include "pcm/mixer.h"
#include "pcm/pcm_voices.h"
#include "pcm/wave_files.h"
#include "platform/console.h"
#include "platform/services.h"
#include "shell/config.h"
#include "speech/speech_assembly.h"
#include "timing/timing.h"

namespace kelvoran {

struct Player;
// Sets player.device from player.config.outputMode.
void selectOutputDevice(Player& player);

struct Player {
  // Starts with no output; the configuration's mode is selected once it has been read.
  explicit Player(const Services& s) : services(s) { selectOutputDevice(*this); }

  Services services;
  Config config;
  Console console;
  MidiInput midi;
  Timing timing;
  FmBank fmBank{};
  Opl opl;
  SpeakerOutput speaker;
  FmVoices fm;
  Instruments instruments;
  PcmVoices pcm;
  Mixer mixer;
  WaveOutput wave;
  Speech speech;
  Display display;
  std::unique_ptr<OutputDevice> device;
  // Lines for standard error, said once the screen is given back: why something failed or
  // did not happen.
  std::vector<std::string> notices;

  // The live display as the FM voices see it.
  struct VoiceShown : FmVoiceDisplay {
    explicit VoiceShown(Player& p) : player(p) {}
    void showFmVoice(int channel, int voice, const std::string& drumName) override {
      kelvoran::showFmVoice(player, channel, voice, drumName);
    }
    Player& player;
  } fmVoiceDisplay{*this};

  // A file in the working directory.
  std::filesystem::path workFile(const std::string& name) const { return services.workDir / name; }
  // A scratch file of the run (TEMP.WAV, Text.TMP, tts.wav): in the working directory, or
  // in the private folder of a render into a named file.
  std::filesystem::path scratchFile(const std::string& name) const {
    if (services.output == nullptr) return workFile(name);
    return services.output->scratchFile(name);
  }
  // The file this run renders into: the one named with -o, else the wave-file mode's own
  // OUT.WAV once it is prepared; nullptr for none.
  OutputFile* output() const {
    return services.output != nullptr ? services.output : wave.ownOutput.get();
  }
  void notice(const std::string& line) { notices.push_back("kelvoran: " + line); }
};

}  // namespace kelvoran
