// The FM chip as a software model of the YMF262 (Nuked OPL3): it takes the register writes
// and renders its stereo output into the audio output.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_output.h"
#include "platform/opl_port.h"

class CNemuopl;

namespace kelvoran {

class SoftwareOpl3 : public OplPort, public AudioSource {
 public:
  SoftwareOpl3();
  ~SoftwareOpl3() override;
  SoftwareOpl3(const SoftwareOpl3&) = delete;
  SoftwareOpl3& operator=(const SoftwareOpl3&) = delete;

  void write(int reg, int value) override;
  void settle() override;
  void render(std::int16_t* stereo, int frames) override;

 private:
  std::unique_ptr<CNemuopl> chip_;
  std::int64_t unrenderedWrites_ = 0;  // writes since the chip last ran
};

}  // namespace kelvoran
