// What the shell derives from the table of output modes (common/output_modes.h): a mode by its
// number or -M name, the names for the help, and each mode's device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/output_modes.h"

namespace kelvoran {

class OutputDevice;
struct Run;

OutputMode outputModeFromNumber(std::int16_t number);

// The output-mode number a -M value names ("wave" or "4"), or none when it names none.
std::optional<int> modeNumber(std::string_view value);

// The names -M takes, for its help text: "none, fm, mpu, speaker, wave".
std::string modeNames();

// The device of the run's configured mode, built on the run's parts.
std::unique_ptr<OutputDevice> makeOutputDevice(Run& run);

}  // namespace kelvoran
