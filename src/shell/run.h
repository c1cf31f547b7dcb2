// One run of the program: its settings, the platform services it runs on, and the parts that
// play the song, each owning its own state. Nothing is global: a test makes a fresh Run with
// fake services.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "common/config.h"
#include "common/notices.h"
#include "devices/fm_bank_layout.h"
#include "devices/opl.h"
#include "devices/output_device.h"
#include "display/live_display.h"
#include "display/messages.h"
#include "midi/channel_state.h"
#include "midi/event_source.h"
#include "play/event_step.h"
#include "play/loop_points.h"
#include "midi/midi_file.h"
#include "midi/instruments.h"
#include "platform/console.h"
#include "platform/services.h"
#include "timing/timing.h"

namespace kelvoran {

struct Run {
  // Starts without a device: the configuration's mode chooses it, once, after it is read.
  explicit Run(const Services& s) : services(s) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Services services;
  Config config;
  Console console;
  ConsoleMessages messages{console};  // what the parts below the display show on it
  Notices notices;
  MidiInput midi;
  // Where the events come from: the song file, which the loader opens, unless a test scripts
  // them.
  std::unique_ptr<EventSource> source = std::make_unique<FileEventSource>(midi);
  Timing timing;
  FmBank fmBank{};
  Instruments instruments;
  ChannelState channels;
  LiveDisplay display{console, timing, channels, instruments, fmBank};
  // The chip, reset in every mode, and the output device of the configured mode: both made
  // on the services as they stand when the mode is selected; none before.
  std::optional<OplChip> chip;
  LoopPoints loop;  // --loop, --loops: the song's loop markers
  std::unique_ptr<OutputDevice> device;
  // Whether the main loop was reached: a run that failed after it still keeps its captures
  // of what reached the devices.
  bool playbackStarted = false;
  // "n" ended the song, and a list goes on with the next.
  bool nextSong = false;
  bool quit = false;  // Escape or q ended it
  // What Space does during a wait instead of pausing (listening mutes); none: it pauses.
  std::function<void()> onPause;

  // The file this run renders into: the one named with -o, else the wave-file mode's own
  // OUT.WAV once it is prepared; nullptr for none.
  const OutputFile* output() const {
    if (services.output != nullptr || !device) return services.output;
    return device->ownOutput();
  }
  // Makes the chip and the device of config.outputMode, once the configuration is read.
  void selectOutputDevice();
  // What the devices let time pass with; Space during a wait pauses playback.
  Pacing pacing();
  // What the events reach, the device letting their time pass; or another pacer (listening's,
  // which passes what a live input leaves to pass).
  EventTargets events() { return eventsPacedBy(*device); }
  EventTargets eventsPacedBy(Pacer& pacer);
  // One step of the main loop: the keys, then (unless they end the run) the event step.
  StepResult step();
};

}  // namespace kelvoran
