#include "devices/opl.h"

#include <algorithm>

#include "shell/player.h"
#include "common/rounding.h"
#include "shell/keys.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

// Register numbers a reset or the FM-mode set-up clears: 00h (or 01h) up to F5h, the last
// waveform register.
constexpr int lastClearedRegister = 0xF5;

void portWrite(Player& player, int reg, int value) {
  player.services.opl->write(reg, value);
  player.services.oplCapture->write(reg, value);
}

}  // namespace

// Only the low byte of the register number and of the value reaches the chip.
void oplWrite0(Player& player, int reg, int value) { portWrite(player, reg & 0xFF, value & 0xFF); }

void oplWrite1(Player& player, int reg, int value) {
  portWrite(player, OplRegisters::array1 | (reg & 0xFF), value & 0xFF);
}

void oplReset(Player& player) {
  for (int reg = 0; reg <= lastClearedRegister; ++reg) oplWrite0(player, reg, 0);
}

void oplInitFmMode(Player& player) {
  for (int reg = 1; reg <= lastClearedRegister; ++reg) oplWrite0(player, reg, 0);
  for (int reg = 1; reg <= lastClearedRegister; ++reg) oplWrite1(player, reg, 0);
  oplWrite1(player, OplRegisters::newMode, OplRegisters::newModeOn);
  oplWrite0(player, OplRegisters::test, OplRegisters::waveformSelectEnable);
  // On a card these writes take their time during loading, before the music starts.
  player.services.opl->settle();
}

bool oplPassTime(Player& player, double seconds) {
  const std::int64_t frames = advanceAudioClock(player.opl.audioClock, seconds);
  player.services.oplCapture->wait(frames);
  return playAudio(player.services, player.console, frames, [&player] { pausePlayback(player); });
}

}  // namespace kelvoran
