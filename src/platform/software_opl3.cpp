#include "platform/software_opl3.h"

#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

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

SoftwareOpl3::SoftwareOpl3(OplCore core) : chip_(makeCore(core)) {}

SoftwareOpl3::~SoftwareOpl3() = default;

// The model applies each write two chip samples (40 us) after the one before, as a real
// chip's write cycle spaces them: a note-on's sixteen writes take effect within a millisecond
// of the moment they are made.
void SoftwareOpl3::write(int reg, int value) {
  chip_->write(reg & 0x1FF, value & 0xFF);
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
  chip_->update(stereo, frames);
  unrenderedWrites_ = 0;
}

}  // namespace kelvoran
