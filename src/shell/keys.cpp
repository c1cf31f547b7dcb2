#include "shell/keys.h"

#include "devices/output_device.h"
#include "display/live_display.h"
#include "platform/keyboard.h"
#include "shell/run.h"
#include "timing/timing.h"

namespace kelvoran {

bool pausePlayback(Run& run) {
  if (!run.device->waitsInRealTime()) return false;
  run.device->pause();
  showPausedNotice(run.console);
  holdWhilePaused(run.services, run.console);
  return true;
}

bool readKey(Run& run) {
  Keyboard& keyboard = *run.services.keyboard;
  int key = keyboard.poll();
  // After a pause the step goes on with the key that ended it, or one pressed meanwhile.
  if (key == Keyboard::Space && pausePlayback(run)) key = keyboard.poll();
  if (endsRun(key)) return true;
  if (key == Keyboard::None || !speedKey(run.timing, key)) return false;
  if (run.device->waitsInRealTime()) showSpeedNotice(run.console, speedPercent(run.timing));
  return false;
}

StepResult playStep(Run& run) {
  if (readKey(run)) return StepResult::Escape;
  return eventStep(run.events());
}

}  // namespace kelvoran
