#include "shell/run.h"

#include <cassert>

#include "shell/keys.h"
#include "shell/mode_choice.h"

namespace kelvoran {

void Run::selectOutputDevice() {
  assert(services.opl != nullptr && "every run holds a chip, heard or not");
  device.reset();
  chip.emplace(*services.opl, *services.oplCapture, config.fmChips);
  device = makeOutputDevice(*this);
}

Pacing Run::pacing() {
  return {timing, services, console, [this] {
            if (onPause) {
              onPause();
            } else {
              pausePlayback(*device, services, console);
            }
          }};
}

StepResult Run::step() {
  switch (readKey(*device, timing, services, console)) {
    case KeyEnd::Nothing:
      break;
    case KeyEnd::Song:
      nextSong = true;
      return StepResult::Escape;
    case KeyEnd::Run:
      return StepResult::Escape;
  }
  return eventStep(events());
}

EventTargets Run::events() {
  return {*source, timing,  channels, instruments, *device,
          *device, display, *chip, config.generalMidi};
}

}  // namespace kelvoran
