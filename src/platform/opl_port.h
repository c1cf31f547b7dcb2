// The OPL3 chip's register interface: where the FM output's register writes go.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/audio_output.h"

namespace kelvoran {

// The chip's master clock and its own sample rate (the clock / 288, as the chip's makers
// round it): a frequency number f in block b sounds at f x oplChipRate / 2^(20 - b) Hz.
inline constexpr std::uint32_t oplClockHz = 14318180;
inline constexpr double oplChipRate = 49716.0;

// The software models of the chip: Nuked OPL3, exact to the chip's cycle, and DOSBox's OPL3
// emulator, faster and close in sound.
enum class OplCore : std::uint8_t { Nuked, Dosbox };

// The core of a --opl-core name ("nuked", "dosbox"); none for any other word.
inline std::optional<OplCore> oplCoreNamed(std::string_view name) {
  if (name == "nuked") return OplCore::Nuked;
  if (name == "dosbox") return OplCore::Dosbox;
  return std::nullopt;
}

// Several chips side by side (--chips): chip k's registers are numbered from k x 200h.
inline constexpr int oplChipRegisters = 0x200;
inline constexpr int mostOplChips = 8;

struct OplPort {
  virtual ~OplPort() = default;
  // One register write: 000h-0FFh for array 0, 100h-1FFh for array 1, of the first chip, and
  // k x 200h more for chip k; value 0-255.
  virtual void write(int reg, int value) = 0;
  // The chip has taken every write made so far, as it would have during the time a real
  // card's set-up takes, so that the first notes are not queued behind it.
  virtual void settle() {}
  // Whether the chip's output has come to rest: its last output was silence and nothing has
  // been written since. A live player need not run it then.
  virtual bool silent() const { return false; }
  // The chip's output, rendered on request by a software model; none for a chip that is
  // heard on its own (or not at all).
  virtual AudioSource* sound() { return nullptr; }
};

}  // namespace kelvoran
