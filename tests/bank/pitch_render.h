// Plays single notes of a bank through the FM chip, one after another, and measures the pitch
// each one sounds at: the common fundamental of its partials, looked for from two octaves
// below the pitch expected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/midi_builder.h"
#include "support/pitch.h"
#include "support/run_program.h"
#include "support/wave_reader.h"

namespace kelvoran::test {

struct PitchProbe {
  int channel;
  int program;  // -1: no program change
  int note;
  double expectedHz;
  std::string what;  // names the instrument in messages
};

struct PitchHeard {
  double level = 0;  // root mean square over the measured stretch
  double hertz = 0;  // the partials' common fundamental, 0 for none: a noise
  std::size_t partials = 0;
  double lowestPartial = 0;  // hertz, 0 for none
};

// The frequency multiple a 20h register's low nibble selects, in halves: 0 is one half, 11 and
// 13 repeat 10 and 12, 14 is 15.
inline int multipleHalves(int reg20) {
  constexpr int halves[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
  return halves[reg20 & 0x0F];
}

inline double noteHertz(double note) { return 440.0 * std::exp2((note - 69) / 12); }

// An operator's output repeats twice in each turn of its phase with the waveforms 2 (the
// sine's magnitude) and 3 (its rising quarters), so that it sounds at twice its multiple.
inline int soundingHalves(int reg20, int waveform) {
  const int w = waveform & 0x07;
  return multipleHalves(reg20) * (w == 2 || w == 3 ? 2 : 1);
}

// Each probe's note for 0.35 s, then 0.25 s to ring out, at velocity 127; 96 ticks a beat at
// 120 beats a minute.
inline constexpr std::uint32_t probeNoteTicks = 67;
inline constexpr std::uint32_t probeGapTicks = 48;

inline Bytes probeSong(const std::vector<PitchProbe>& probes) {
  MidiBuilder midi;
  midi.tempo(0, 500000);
  std::uint32_t gap = 0;
  for (const PitchProbe& p : probes) {
    if (p.program >= 0) {
      midi.program(gap, p.channel, p.program);
      gap = 0;
    }
    midi.noteOn(gap, p.channel, p.note, 127).noteOff(probeNoteTicks, p.channel, p.note);
    gap = probeGapTicks;
  }
  midi.endOfTrack(gap);
  return midi.file();
}

// The pitch of each probe's note in a render of probeSong that starts with the song, from the
// partials up to `partialsUpTo` times the pitch expected (a sampled piano's upper partials
// lie too far off the whole multiples to be counted).
inline std::vector<PitchHeard> measureProbes(const StereoWave& w,
                                             const std::vector<PitchProbe>& probes,
                                             double partialsUpTo = 24) {
  constexpr double secondsPerTick = 0.5 / 96;
  std::vector<PitchHeard> heard;
  std::vector<double> both(w.left.size());
  for (std::size_t i = 0; i < both.size(); ++i) both[i] = w.left[i] + w.right[i];
  constexpr std::size_t window = 8192;
  for (std::size_t k = 0; k < probes.size(); ++k) {
    // From 20 ms into the note, for 8192 frames (about 0.17 s at 44100 a second).
    const double start =
        static_cast<double>(k * (probeNoteTicks + probeGapTicks)) * secondsPerTick + 0.02;
    const auto from = static_cast<std::size_t>(start * w.rate);
    const double expected = probes[k].expectedHz;
    const Spectrum partials =
        partialsOf(both, from, window, w.rate, std::min(expected * partialsUpTo, w.rate / 2.5));
    const double binHz = static_cast<double>(w.rate) / window;
    PitchHeard h;
    h.level = rms(both, from, from + window);
    h.partials = partials.hertz.size();
    if (!partials.hertz.empty()) h.lowestPartial = partials.hertz.front();
    h.hertz = commonFundamental(partials, expected / 4, binHz);
    heard.push_back(h);
  }
  return heard;
}

// The probes played in FM mode through the bank file, as PROBES.MID.
inline std::vector<PitchHeard> playProbes(const TempDir& dir, const std::string& bankFile,
                                          const std::vector<PitchProbe>& probes) {
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  dir.write("PROBES.MID", probeSong(probes));
  const Outcome o = runKelvoran(dir, "PROBES.MID", "",
                                "KELVORAN_AUDIO_FILE=probes.wav KELVORAN_BANK=" + bankFile, 180);
  EXPECT_EQ(o.status, 0) << o.err;
  const StereoWave w = readStereoWave(dir.read("probes.wav"));
  EXPECT_TRUE(w.valid) << w.problem;
  if (!w.valid) return {};
  return measureProbes(w, probes);
}

}  // namespace kelvoran::test
