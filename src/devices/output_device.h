// The output device of a run: one object, chosen once at start-up from the configured output
// mode (shell/mode_choice.cpp). The shell and the event dispatcher call it at fixed points of
// a run, in this order; each device does its part there and nothing elsewhere asks which
// device it is.
//
//   call             when                                        devices that act
//   startUp          right after the configuration is read       FM, MPU-401, PC speaker
//   prepareFiles     after the command line                      wave file, silent unpaced
//   waitsInRealTime  each key, whether Space pauses              all (live ones: true)
//   initialise       the loader, after the track history         FM (the chip's FM mode)
//   noteOn           a note-on above velocity 0                  FM, MPU-401, PC speaker, wave
//   noteOff          a note-off (or a note-on of velocity 0)     FM, MPU-401, wave file
//   programChange    before the channel's instrument changes     MPU-401
//   lyric            a lyric text has been shown                 wave file (spoken)
//   controlChange,   General MIDI playback only (-g): after the  MPU-401; FM, wave file and
//   pitchBend, ...   channel's controller state took the value   PC speaker (bend) read it
//   passDelta        after each delta time is read               all but silent unpaced
//   finishRender     at both ends, before the screen is cleared  wave file
//   discardFiles     an end that finishes nothing                wave file, silent unpaced
//   pause            Space, in a run that waits in real time     FM, MPU-401, PC speaker
//   silenceOnEscape  after the one-second pause of Escape        FM, MPU-401
//   silenceAtEnd     at the end of the file                      MPU-401
//
// The calls come in three interfaces besides the device's own lifecycle: the event sink
// (devices/event_sink.h, what the dispatcher hands on), the pacer (devices/pacer.h, how time
// passes) and the render target (devices/render_target.h, what the ends ask of a render into
// a file), so that each caller sees only the part it uses.
#pragma once

#include <string>

#include "devices/event_sink.h"
#include "devices/pacer.h"
#include "devices/render_target.h"

namespace kelvoran {

class OutputDevice : public EventSink, public Pacer, public RenderTarget {
 public:
  explicit OutputDevice(Pacing pacing) : pacing_(std::move(pacing)) {}
  virtual ~OutputDevice() = default;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  virtual void startUp() {}
  virtual void prepareFiles() {}
  virtual void initialise() {}
  virtual void silenceOnEscape() {}
  virtual void silenceAtEnd() {}
  // The song jumps back to its loop start: every note sounding ends, as all notes off on each
  // channel ends it.
  virtual void endAllNotes();
  virtual void returnToLoopStart() {}
  // Whether nothing sounds and nothing will until the next event: a live player then stops
  // feeding the audio output, which plays silence of its own.
  virtual bool soundsNothing() const { return false; }
  // Live playing from an instrument: whether a sound device's queue paces the device, which
  // then wants a small queue (asked for before startUp), and may rest while nothing sounds.
  virtual bool pacedByLiveAudio() const { return false; }
  virtual void preferSmallBuffer() {}
  virtual void rest() {}

  // By default a device waits in real time: each delta on the clock, through Space's pause.
  bool waitsInRealTime() const override { return true; }
  void passDelta(float deltaTicks) override;
  void passSeconds(double seconds) override;
  void pause() override {}
  // The file named with -o, when the device renders into it.
  std::string renderedFileName() const override;

 protected:
  Pacing pacing_;
};

}  // namespace kelvoran
