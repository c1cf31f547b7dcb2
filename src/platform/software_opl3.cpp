#include "platform/software_opl3.h"

#include <adplug/nemuopl.h>

namespace kelvoran {

SoftwareOpl3::SoftwareOpl3() : chip_(std::make_unique<CNemuopl>(AudioOutput::sampleRate)) {}

SoftwareOpl3::~SoftwareOpl3() = default;

// The model applies each write two chip samples (40 us) after the one before, as a real
// chip's write cycle spaces them: a note-on's sixteen writes take effect within a millisecond
// of the moment they are made.
void SoftwareOpl3::write(int reg, int value) { chip_->write(reg & 0x1FF, value & 0xFF); }

void SoftwareOpl3::render(std::int16_t* stereo, int frames) {
  if (frames > 0) chip_->update(stereo, frames);
}

}  // namespace kelvoran
