// The settings of one run, gathered once at start-up from BLASTER, KELVORAN.CFG and the
// command line (shell/config_reading.h), and only read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/output_modes.h"

namespace kelvoran {

struct Config {
  OutputMode outputMode = OutputMode::None;
  std::int16_t speechEnabled = 0;  // speech only when exactly 1
  std::int16_t pcmLevelBase = 0;
  std::string speechDataPath;
  std::int16_t cardBasePort = 0;
  std::int16_t mpuPort = 0;
  std::int16_t drumChannel = 0;    // one-based: always 10
  std::int16_t speechChannel = 0;  // one-based MIDI channel, 0 for none
  std::optional<std::string> speechChannelWord;  // as given (second word or -s), if at all
  std::string midiFileName;
  // The FM bank file named for this run (KELVORAN_BANK), used in place of the search for
  // INSTDATA.FMI.
  std::optional<std::string> bankFile;
  // From the options: a format 1 or 2 file is merged into one track; lyric events are the
  // lyrics; the song is rendered into this file instead of played.
  bool mergeTracks = false;
  bool lyricEvents = false;
  std::optional<std::string> outputFile;
  // From -g: channel volume, expression, pan, sustain and pitch bend act, and the MPU-401
  // passes every channel message and SysEx on. Off, none of them has any effect.
  bool generalMidi = false;
  // From --clear-speech: in wave-file mode the spoken lyrics keep their speed at any pitch, and
  // the music makes room for them while they sound.
  bool clearSpeech = false;
  // From --chips: the FM output's number of OPL3 chips, 18 voices each.
  int fmChips = 1;
  // From --loop and --loops: how many times a song's loop plays (-1: until stopped; 0: its
  // markers change nothing).
  int loopPasses = 0;
  // From --wait: a render into the working directory waits for another one there to end.
  bool waitForFolder = false;
};

// The channel index (0-15) of the drum channel, MIDI channel 10: `drumChannel` - 1.
inline constexpr int drumChannelIndex = 9;

}  // namespace kelvoran
