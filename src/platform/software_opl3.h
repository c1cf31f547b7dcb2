// The FM chip as a software model of the YMF262: it takes the register writes and renders its
// stereo output when the FM device's audio stream asks for it. Two models of libadplug stand behind it: Nuked OPL3,
// exact to the chip's cycle, and DOSBox's OPL3 emulator, faster and close in sound.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_output.h"
#include "platform/opl_port.h"

class Copl;

namespace kelvoran {

// `chips` models side by side (1-8), mixed into one output; one chip's output is its own.
class SoftwareOpl3 : public OplPort, public AudioSource {
 public:
  explicit SoftwareOpl3(OplCore core = OplCore::Nuked, int chips = 1);
  ~SoftwareOpl3() override;
  SoftwareOpl3(const SoftwareOpl3&) = delete;
  SoftwareOpl3& operator=(const SoftwareOpl3&) = delete;

  void write(int reg, int value) override;
  void settle() override;
  void render(std::int16_t* stereo, int frames) override;
  bool silent() const override { return lastSilent_ && unrenderedWrites_ == 0; }
  AudioSource* sound() override { return this; }

 private:
  std::vector<std::unique_ptr<Copl>> chips_;
  std::vector<std::int16_t> mixed_;  // one chip's frames while several are mixed
  std::int64_t unrenderedWrites_ = 0;  // writes since the chip last ran
  bool lastSilent_ = false;            // the last frames it rendered were all zero
};

}  // namespace kelvoran
