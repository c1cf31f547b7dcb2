// All state of one run, one struct per subsystem, and the platform services it runs on.
// Nothing is global: a test makes a fresh Player with fake services.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

  // A file in the working directory.
  std::filesystem::path workFile(const std::string& name) const { return services.workDir / name; }
};

}  // namespace kelvoran
