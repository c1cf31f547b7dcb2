#include "midi/event_step.h"

#include "display/live_display.h"
#include "midi/readers.h"
#include "pcm/mixer.h"
#include "shell/player.h"
#include "shell/program.h"
#include "timing/timing.h"

namespace kelvoran {

void eventStep(Player& player) {
  const int key = player.services.keyboard->poll();
  if (key == Keyboard::Escape) shutdownOnEscape(player);
  if (key != Keyboard::None) speedKey(player, key);

  player.timing.deltaTicks = readVarLen(player.midi.file);
  if (player.timing.tempoBpm == 0) player.timing.tempoBpm = 120;
  if (player.config.outputMode < 4) {
    waitDelta(player);
  } else if (player.config.outputMode == WaveFile) {
    renderDelta(player, player.timing.deltaTicks);
  }
  refreshTimeline(player, player.timing.deltaTicks);
  dispatchEvent(player);
}

void dispatchEvent(Player& player) { readByte(player.midi.file); }

}  // namespace kelvoran
