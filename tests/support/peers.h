// The other General MIDI player the sound is compared with: FluidSynth with Debian's GM sound
// font, rendering a MIDI file into a 16-bit stereo WAV.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_run.h"

namespace kelvoran::test {

inline constexpr const char* fluidSynthProgram = "/usr/bin/fluidsynth";
inline constexpr const char* gmSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// What the machine lacks to render with FluidSynth; empty when nothing.
inline std::string fluidSynthMissing() {
  if (!std::filesystem::exists(fluidSynthProgram)) return "fluidsynth is not installed";
  if (!std::filesystem::exists(gmSoundFont)) return "fluid-soundfont-gm is not installed";
  return "";
}

inline bool runQuietly(const TempDir& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir.path().string() + "' && " + command + " </dev/null >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Renders the MIDI file of the directory into `wav` at `rate` frames a second, without reverb
// or chorus, whose tails would blur levels and sides.
inline bool renderWithFluidSynth(const TempDir& dir, const std::string& midi,
                                 const std::string& wav, int rate = 44100) {
  return runQuietly(dir, std::string(fluidSynthProgram) + " -ni -q -R 0 -C 0 -g 0.5 -r " +
                             std::to_string(rate) + " -F '" + wav + "' " + gmSoundFont + " '" +
                             midi + "'");
}

}  // namespace kelvoran::test
