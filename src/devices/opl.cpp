#include "devices/opl.h"

namespace kelvoran {
namespace {

// Register numbers a reset or the FM-mode set-up clears: 00h (or 01h) up to F5h, the last
// waveform register.
constexpr int lastClearedRegister = 0xF5;

}  // namespace

void OplChip::write(int reg, int value) {
  port_.write(reg, value);
  capture_.write(reg, value);
  // B0h-B8h of either array: a voice's key-on bit.
  const int w = (reg & 0xFF) - OplRegisters::keyOnBlock(0);
  if (w >= 0 && w < voicesPerArray) {
    const int voice = voiceCount * (reg / oplChipRegisters) + w +
                      ((reg & OplRegisters::array1) != 0 ? voicesPerArray : 0);
    keyedOn_[static_cast<std::size_t>(voice)] = (value & OplRegisters::keyOn) != 0;
  }
}

void OplChip::chipWrite(int chip, int reg, int value) {
  write(oplChipRegisters * chip + (reg & 0x1FF), value & 0xFF);
}

void OplChip::write0(int reg, int value) { write(reg & 0xFF, value & 0xFF); }

void OplChip::write1(int reg, int value) { write(OplRegisters::array1 | (reg & 0xFF), value & 0xFF); }

void OplChip::voiceWrite(int voice, int reg, int value) {
  chipWrite(chipOfVoice(voice), (inArray1(voice) ? OplRegisters::array1 : 0) | (reg & 0xFF), value);
}

void OplChip::writeFourOperatorPairs(int chip, int pairs) {
  chipWrite(chip, OplRegisters::array1 | OplRegisters::fourOperatorPairs, pairs);
}

void OplChip::reset() {
  for (int chip = 0; chip < chips_; ++chip) {
    for (int reg = 0; reg <= lastClearedRegister; ++reg) chipWrite(chip, reg, 0);
  }
}

void OplChip::initFmMode() {
  for (int chip = 0; chip < chips_; ++chip) {
    for (int reg = 1; reg <= lastClearedRegister; ++reg) chipWrite(chip, reg, 0);
    for (int reg = 1; reg <= lastClearedRegister; ++reg) chipWrite(chip, OplRegisters::array1 | reg, 0);
    chipWrite(chip, OplRegisters::array1 | OplRegisters::newMode, OplRegisters::newModeOn);
    chipWrite(chip, OplRegisters::test, OplRegisters::waveformSelectEnable);
  }
  // On a card these writes take their time during loading, before the music starts.
  port_.settle();
}

void OplChip::keyOff(int voice) {
  if (voice < 0 || voice >= voices()) return;
  const int w = channelInArray(voice);
  voiceWrite(voice, OplRegisters::frequencyLow(w), 0);
  voiceWrite(voice, OplRegisters::keyOnBlock(w), 0);
}

void OplChip::keyOffAll() {
  for (int v = 0; v < voices(); ++v) keyOff(v);
}

}  // namespace kelvoran
