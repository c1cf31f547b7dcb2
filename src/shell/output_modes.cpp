/*
 * Converts between the numbers, names and values of the output modes, and gives a player the
 * device of its mode. The conversions all search outputModeRows, so names and numbers are kept in
 * that table alone.
 */
#include "shell/output_modes.h"

#include <cctype>

#include "devices/output_device.h"
#include "shell/player.h"

namespace kelvoran {

OutputMode outputModeFromNumber(std::int16_t number) {
  // Zero and negative numbers never reach the table; a positive number without a row becomes
  // NoneUnpaced instead of an error.
  if (number <= 0) return OutputMode::None;
  for (const OutputModeRow& row : outputModeRows) {
    if (row.number == number) return row.mode;
  }
  return OutputMode::NoneUnpaced;
}

std::optional<int> modeNumber(std::string_view value) {
  for (const OutputModeRow& row : outputModeRows) {
    // Names are tried first and must match exactly, including case; a row may have no name.
    if (row.name != nullptr && value == row.name) return row.number;
  }
  if (value.empty() || value.size() > 4) return std::nullopt;
  int number = 0;
  for (const char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // "12" gives 1, then 1 * 10 + 2 = 12. Four digits at most keep the result within 9999; whether
    // a row has that number is not checked.
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string modeNames() {
  std::string names;
  for (const OutputModeRow& row : outputModeRows) {
    if (row.name == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

// The one switch that makes each mode's device: the compiler names a mode it misses.
void selectOutputDevice(Player& player) {
  // Assigning destroys the device held before, after the new one is built.
  switch (player.config.outputMode) {
    case OutputMode::None:
      player.device = makeSilentDevice(player);
      return;
    case OutputMode::Fm:
      player.device = makeFmDevice(player);
      return;
    case OutputMode::Mpu401:
      player.device = makeMpu401Device(player);
      return;
    case OutputMode::PcSpeaker:
      player.device = makePcSpeakerDevice(player);
      return;
    case OutputMode::WaveFile:
      player.device = makeWaveFileDevice(player);
      return;
    case OutputMode::NoneUnpaced:
      player.device = makeSilentUnpacedDevice(player);
      return;
  }
}

}  // namespace kelvoran
