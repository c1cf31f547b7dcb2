#include "shell/keys.h"

#include "devices/pacer.h"
#include "display/live_display.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "timing/timing.h"

namespace kelvoran {

bool pausePlayback(Pacer& pacer, const Services& services, Console& console) {
  if (!pacer.waitsInRealTime()) return false;
  pacer.pause();
  showPausedNotice(console);
  holdWhilePaused(services, console);
  return true;
}

KeyEnd readKey(Pacer& pacer, Timing& timing, const Services& services, Console& console,
               LiveDisplay& display) {
  Keyboard& keyboard = *services.keyboard;
  int key = keyboard.poll();
  if (display.holdsNotice()) {
    if (key != Keyboard::None) {
      display.releaseNotice();
    } else {
      display.releaseNoticeBy(services.clock->now());
    }
  }
  // After a pause the step goes on with the key that ended it, or one pressed meanwhile.
  if (key == Keyboard::Space && pausePlayback(pacer, services, console)) key = keyboard.poll();
  if (endsRun(key)) return KeyEnd::Run;
  // Only a list of songs gives its keyboard the key for the next song.
  if (key != Keyboard::None && key == keyboard.nextSongKey) return KeyEnd::Song;
  if (key == Keyboard::None || !speedKey(timing, key)) return KeyEnd::Nothing;
  if (pacer.waitsInRealTime()) display.showHeldSpeedNotice(speedPercent(timing), services.clock->now());
  return KeyEnd::Nothing;
}

}  // namespace kelvoran
