// The output modes, in one table: the number that selects each (the configuration file's first
// number, or -M), its name for -M, and what it does. The numbering, the names and the -M help
// text are all read from here (shell/mode_choice.cpp); the device of each mode is made by the
// switch of makeOutputDevice (shell/mode_choice.cpp), which the compiler checks for every mode.
#pragma once

#include <cstdint>

namespace kelvoran {

enum class OutputMode : std::uint8_t { None, Fm, Mpu401, PcSpeaker, WaveFile, NoneUnpaced };

struct OutputModeRow {
  OutputMode mode;
  std::int16_t number;
  const char* name;  // for -M; nullptr: chosen by number only
  const char* what;
};

// Every number selects a mode: the number of a row, the silent None for 0 and below, and the
// silent NoneUnpaced for any other number.
inline constexpr OutputModeRow outputModeRows[] = {
    {OutputMode::None, 0, "none", "nothing sounds; the events keep their time (0 and below)"},
    {OutputMode::Fm, 1, "fm", "the FM synthesizer chip"},
    {OutputMode::Mpu401, 2, "mpu", "an external instrument behind the MPU-401 interface"},
    {OutputMode::PcSpeaker, 3, "speaker", "the PC speaker"},
    {OutputMode::WaveFile, 4, "wave", "the software synthesizer renders the song into OUT.WAV"},
    {OutputMode::NoneUnpaced, 5, nullptr,
     "nothing sounds and nothing waits; TEMP.WAV is made and stays empty (every other number)"},
};

}  // namespace kelvoran
