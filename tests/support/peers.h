// The other General MIDI players the sound is compared with: FluidSynth with Debian's GM sound
// font and TiMidity++, each rendering a MIDI file into a 16-bit stereo WAV.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_player.h"

namespace kelvoran::test {

inline constexpr const char* fluidSynthProgram = "/usr/bin/fluidsynth";
inline constexpr const char* gmSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline constexpr const char* timidityProgram = "/usr/bin/timidity";

// What the machine lacks to render with FluidSynth; empty when nothing.
inline std::string fluidSynthMissing() {
  if (!std::filesystem::exists(fluidSynthProgram)) return "fluidsynth is not installed";
  if (!std::filesystem::exists(gmSoundFont)) return "fluid-soundfont-gm is not installed";
  return "";
}

inline std::string timidityMissing() {
  return std::filesystem::exists(timidityProgram) ? "" : "timidity is not installed";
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

inline bool renderWithTimidity(const TempDir& dir, const std::string& midi,
                               const std::string& wav, int rate = 44100) {
  return runQuietly(dir, std::string(timidityProgram) + " -idq -EFreverb=0 -EFchorus=0 -Ow -s " +
                             std::to_string(rate) + " -o '" + wav + "' '" + midi + "'");
}

}  // namespace kelvoran::test
