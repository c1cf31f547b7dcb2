// The platform services a player runs on. main() passes the real ones; tests pass fakes.
// The pointers left null here, mpu apart (null: no interface), must be set before a run
// is made.
#pragma once

#include <filesystem>
#include <string>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/live_midi_input.h"
#include "platform/mpu_port.h"
#include "platform/opl_capture.h"
#include "platform/opl_port.h"
#include "platform/output_file.h"
#include "platform/progress.h"
#include "platform/screen_view.h"
#include "platform/standard_input.h"
#include "platform/tone_generator.h"

namespace kelvoran {

struct Services {
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  ScreenView* view = nullptr;
  const Environment* environment = nullptr;
  MpuPort* mpu = nullptr;  // nullptr: no interface
  ProgressReport* progress = &noProgressReport();  // of wave-file renders
  // The FM chip's register interface, the output the FM and PC-speaker devices open their
  // audio streams on (a sound device or a file) and the recording of the chip's register
  // stream; by default no recording.
  OplPort* opl = nullptr;
  AudioOutput* audio = nullptr;
  OplCapture* oplCapture = &noOplCapture();
  // A PC speaker that sounds the tones itself (the machine's); nullptr: the speaker device
  // synthesises them into its audio stream.
  ToneGenerator* tones = nullptr;
  // The song "-" names; nullptr reads as an empty input.
  StandardInput* standardInput = nullptr;
  // What --listen opens; needed only by a run that listens.
  LiveMidiInputs* liveInputs = nullptr;
  // The working directory: where KELVORAN.CFG, INSTDATA.FMI and the wave files are.
  std::filesystem::path workDir = ".";
  // Where an installed kelvoran keeps its data; empty for none.
  std::filesystem::path installedDataDir;
  // The directory the program itself is in (build/ for a build-tree run); empty for none.
  std::filesystem::path programDir;
  // The file named with -o, which the render is written into and its scratch files are kept
  // beside; nullptr for a run without one.
  OutputFile* output = nullptr;
};

// A file in the working directory.
inline std::filesystem::path workFile(const Services& services, const std::string& name) {
  return services.workDir / name;
}

// A scratch file of the run (TEMP.WAV, Text.TMP, tts.wav): in the working directory, or in
// the private folder of a render into a named file.
inline std::filesystem::path scratchFile(const Services& services, const std::string& name) {
  if (services.output == nullptr) return workFile(services, name);
  return services.output->scratchFile(name);
}

// The same as messages name it: in the private folder, by the render it belongs to.
inline std::string shownScratchFile(const Services& services, const std::string& name) {
  if (services.output == nullptr) return workFile(services, name).string();
  return name + " of the render of " + services.output->shownPlace(OutputFile::Completion::Whole);
}

}  // namespace kelvoran
