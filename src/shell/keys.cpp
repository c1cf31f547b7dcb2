#include "shell/keys.h"

#include "devices/output_device.h"
#include "display/live_display.h"
#include "platform/keyboard.h"
#include "shell/player.h"
#include "timing/timing.h"

namespace kelvoran {

bool pausePlayback(Player& player) {
  if (!player.device->waitsInRealTime()) return false;
  player.device->pause();
  showPausedNotice(player.console);
  holdWhilePaused(player.services, player.console);
  return true;
}

bool readKey(Player& player) {
  Keyboard& keyboard = *player.services.keyboard;
  int key = keyboard.poll();
  // After a pause the step goes on with the key that ended it, or one pressed meanwhile.
  if (key == Keyboard::Space && pausePlayback(player)) key = keyboard.poll();
  if (endsRun(key)) return true;
  if (key == Keyboard::None || !speedKey(player.timing, key)) return false;
  if (player.device->waitsInRealTime()) showSpeedNotice(player.console, speedPercent(player.timing));
  return false;
}

StepResult playStep(Player& player) {
  if (readKey(player)) return StepResult::Escape;
  return eventStep(player);
}

}  // namespace kelvoran
