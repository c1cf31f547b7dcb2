/*
 * Default pacing and note ending for the output devices. Both go through virtual calls,
 * passSeconds and controlChange, so a device that overrides one of these changes how its deltas
 * pass or its notes end.
 */
#include "devices/output_device.h"

#include "platform/services.h"

namespace kelvoran {

void OutputDevice::passDelta(float deltaTicks) {
  Timing& timing = pacing_.timing;
  // No value from takeWait means this delta causes no wait.
  if (const auto seconds = takeWait(timing, timing.division, deltaTicks)) passSeconds(*seconds);
}

void OutputDevice::passSeconds(double seconds) {
  waitOnClock(pacing_.timing, pacing_.services, pacing_.console, seconds, pacing_.pause);
}

std::string OutputDevice::renderedFileName() const {
  const OutputFile* output = pacing_.services.output;
  return output != nullptr ? output->shownPlace(OutputFile::Completion::Partial) : "";
}

void OutputDevice::endAllNotes() {
  constexpr int allNotesOff = 123;
  for (int c = 0; c < 16; ++c) controlChange(c, allNotesOff, 0, ControlEffect::NotesOff);
}

}  // namespace kelvoran
