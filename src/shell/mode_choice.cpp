/*
 * Translates an output mode between its number, its name and the device that plays it. The number
 * and name functions all read the table outputModeRows, so they follow its rows without changes
 * here. makeOutputDevice works from run.config.outputMode, which must be settled before it is
 * called.
 */
#include "shell/mode_choice.h"

#include <cctype>

#include "devices/fm_device.h"
#include "devices/mpu401_device.h"
#include "devices/pc_speaker_device.h"
#include "devices/silent_devices.h"
#include "devices/wave_file_device.h"
#include "shell/run.h"

namespace kelvoran {

// No number is refused: zero and below give None, and a positive number without a row gives
// NoneUnpaced.
OutputMode outputModeFromNumber(std::int16_t number) {
  if (number <= 0) return OutputMode::None;
  for (const OutputModeRow& row : outputModeRows) {
    if (row.number == number) return row.mode;
  }
  return OutputMode::NoneUnpaced;
}

std::optional<int> modeNumber(std::string_view value) {
  for (const OutputModeRow& row : outputModeRows) {
    // Rows without a name are skipped, as comparing with a null pointer would be undefined. The
    // match is exact, letter case included.
    if (row.name != nullptr && value == row.name) return row.number;
  }
  // Four digits at most keep the sum within 9999. "12" runs 1, then 1 * 10 + 2, and signs fail the
  // digit test. The number need not have a row.
  if (value.empty() || value.size() > 4) return std::nullopt;
  int number = 0;
  for (const char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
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
std::unique_ptr<OutputDevice> makeOutputDevice(Run& run) {
  const Services& s = run.services;
  switch (run.config.outputMode) {
    case OutputMode::None:
      return std::make_unique<SilentDevice>(run.pacing());
    case OutputMode::Fm:
      // The audio service and the chip are dereferenced here, so both must exist before this
      // mode's device is made.
      return std::make_unique<FmDevice>(run.pacing(), *s.audio, *run.chip, run.fmBank,
                                        run.instruments, run.channels, run.display);
    case OutputMode::Mpu401:
      return std::make_unique<Mpu401Device>(run.pacing(), s.mpu);
    case OutputMode::PcSpeaker:
      return std::make_unique<PcSpeakerDevice>(run.pacing(), *s.audio, s.tones, run.channels);
    case OutputMode::WaveFile:
      return std::make_unique<WaveFileDevice>(run.pacing(), run.config, run.messages, run.messages,
                                              run.instruments, run.channels, run.notices);
    case OutputMode::NoneUnpaced:
      return std::make_unique<SilentUnpacedDevice>(run.pacing(), run.services);
  }
  // Reached only when the mode holds a value outside the cases above.
  return std::make_unique<SilentDevice>(run.pacing());
}

}  // namespace kelvoran
