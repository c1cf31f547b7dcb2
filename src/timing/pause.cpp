/*
 * Silences the device first, then shows the notice and blocks in holdWhilePaused, so no note
 * sounds on through the wait.
 */
#include "timing/pause.h"

#include "devices/output_device.h"
#include "display/live_display.h"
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

}  // namespace kelvoran
