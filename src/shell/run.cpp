/*
 * Sets up the sound output of a run and moves its song on one step at a time. The device must be
 * selected first, because the pacing, the key check and the events all dereference it. A step
 * handles keys, then an event, then a possible loop jump.
 */
#include "shell/run.h"

#include <cassert>

#include "shell/keys.h"
#include "shell/mode_choice.h"

namespace kelvoran {

void Run::selectOutputDevice() {
  assert(services.opl != nullptr && "every run holds a chip, heard or not");
  assert(!device && "a run chooses its device once");
  // The chip is made first, so it already exists when makeOutputDevice is handed the whole run.
  chip.emplace(*services.opl, *services.oplCapture, config.fmChips);
  device = makeOutputDevice(*this);
}

Pacing Run::pacing() {
  return {timing, services, console, [this] {
            // Tested at each pause, not when the Pacing is built, so an onPause set later still
            // counts.
            if (onPause) {
              onPause();
            } else {
              pausePlayback(*device, services, console);
            }
          }};
}

StepResult Run::step() {
  switch (readKey(*device, timing, services, console, display)) {
    case KeyEnd::Nothing:
      break;
    case KeyEnd::Song:
      nextSong = true;
      return StepResult::Escape;
    case KeyEnd::Run:
      return StepResult::Escape;
  }
  const StepResult result = eventStep(events());
  // At the loop's end (or the song's) the song goes back to its loop start; its notes end.
  if (loop.jumpDue(result == StepResult::End) && loop.jump(*source, channels, timing)) {
    device->endAllNotes();
    device->returnToLoopStart();
    loop.restorePrograms([this](int c, int program) {
      device->programChange(c, program);
      display.showProgramChange(c, program);
    });
    display.showTempoChange(timing.tempoBpm);
    return StepResult::Continue;
  }
  return result;
}

EventTargets Run::eventsPacedBy(Pacer& pacer) {
  return {*source, timing,  channels, instruments, *device,
          pacer,   display, *chip,    loop,     config.generalMidi};
}

}  // namespace kelvoran
