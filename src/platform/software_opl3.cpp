#include "platform/software_opl3.h"

#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace kelvoran {
namespace {

// The chip samples between two writes the model applies.
constexpr int chipSamplesPerWrite = 2;

std::unique_ptr<Copl> makeCore(OplCore core) {
  if (core == OplCore::Dosbox) {
    return std::make_unique<CWemuopl>(AudioOutput::sampleRate, /*bit16=*/true, /*usestereo=*/true);
  }
  return std::make_unique<CNemuopl>(AudioOutput::sampleRate);
}

}  // namespace

SoftwareOpl3::SoftwareOpl3(OplCore core, int chips) {
  assert(chips >= 1 && chips <= mostOplChips);
  for (int k = 0; k < chips; ++k) chips_.push_back(makeCore(core));
}

SoftwareOpl3::~SoftwareOpl3() = default;

// The model applies each write two chip samples (40 us) after the one before, as a real
// chip's write cycle spaces them: a note-on's sixteen writes take effect within a millisecond
// of the moment they are made.
void SoftwareOpl3::write(int reg, int value) {
  const auto chip = static_cast<std::size_t>(reg / oplChipRegisters);
  if (chip >= chips_.size()) return;
  chips_[chip]->write(reg % oplChipRegisters, value & 0xFF);
  ++unrenderedWrites_;
}

// Runs the chip until the writes made so far are applied; what it sounds meanwhile is dropped
// (after the set-up there is nothing to hear).
void SoftwareOpl3::settle() {
  const double chipSamples = static_cast<double>(unrenderedWrites_ * chipSamplesPerWrite);
  const auto frames = static_cast<int>(chipSamples * AudioOutput::sampleRate / oplChipRate) + 2;
  std::vector<std::int16_t> dropped(2 * static_cast<std::size_t>(frames));
  render(dropped.data(), frames);
}

void SoftwareOpl3::render(std::int16_t* stereo, int frames) {
  if (frames <= 0) return;
  chips_.front()->update(stereo, frames);
  // The others are added in, held at full scale.
  const auto samples = 2 * static_cast<std::size_t>(frames);
  for (std::size_t k = 1; k < chips_.size(); ++k) {
    mixed_.resize(samples);
    chips_[k]->update(mixed_.data(), frames);
    for (std::size_t i = 0; i < samples; ++i) {
      stereo[i] = static_cast<std::int16_t>(std::clamp(stereo[i] + mixed_[i], -32768, 32767));
    }
  }
  unrenderedWrites_ = 0;
  lastSilent_ = std::all_of(stereo, stereo + 2 * static_cast<std::ptrdiff_t>(frames), [](std::int16_t x) { return x == 0; });
}

}  // namespace kelvoran
