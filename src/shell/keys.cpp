#include "shell/keys.h"

#include "devices/output_device.h"
#include "display/live_display.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "timing/timing.h"

namespace kelvoran {

bool pausePlayback(OutputDevice& device, const Services& services, Console& console) {
  if (!device.waitsInRealTime()) return false;
  device.pause();
  showPausedNotice(console);
  holdWhilePaused(services, console);
  return true;
}

KeyEnd readKey(OutputDevice& device, Timing& timing, const Services& services, Console& console) {
  Keyboard& keyboard = *services.keyboard;
  int key = keyboard.poll();
  // After a pause the step goes on with the key that ended it, or one pressed meanwhile.
  if (key == Keyboard::Space && pausePlayback(device, services, console)) key = keyboard.poll();
  if (endsRun(key)) return KeyEnd::Run;
  // Only a list of songs gives its keyboard the key for the next song.
  if (key != Keyboard::None && key == keyboard.nextSongKey) return KeyEnd::Song;
  if (key == Keyboard::None || !speedKey(timing, key)) return KeyEnd::Nothing;
  if (device.waitsInRealTime()) showSpeedNotice(console, speedPercent(timing));
  return KeyEnd::Nothing;
}

}  // namespace kelvoran
