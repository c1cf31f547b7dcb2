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
// renderedSeconds, canRenderToFile and renderedFileName describe a render into a file: the
// wave file always, the FM chip, the PC speaker and the MPU-401 when captured to one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "midi/channel_controls.h"
#include "platform/audio_output.h"
#include "timing/timing.h"

namespace kelvoran {

class OutputFile;
struct Console;
struct Services;

// What a device lets time pass with: the timing of the run and, for a wait on the clock or an
// audio output, the services and screen shown meanwhile, and what Space does during a wait.
struct Pacing {
  Timing& timing;
  const Services& services;
  const Console& console;
  PauseAction pause;
};

class OutputDevice {
 public:
  explicit OutputDevice(Pacing pacing) : pacing_(std::move(pacing)) {}
  virtual ~OutputDevice() = default;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  virtual void startUp() {}
  virtual void prepareFiles() {}
  // Whether waits pass in real time, so that the counting loop must be timed.
  virtual bool waitsInRealTime() const { return true; }
  virtual void initialise() {}
  // A note-on of velocity 1-127 (the dispatcher gives velocity 0 to noteOff). False when the
  // device dropped the note (the FM chip without a voice for it): the channel's level then
  // stays as it was.
  virtual bool noteOn(int /*channel*/, int /*note*/, int /*velocity*/) { return true; }
  // A note-off, or a note-on of velocity 0 (`asNoteOn`), which goes out as it was read.
  virtual void noteOff(int /*channel*/, int /*note*/, int /*velocity*/, bool /*asNoteOn*/) {}
  virtual void programChange(int /*channel*/, int /*program*/) {}
  // The lyric text the screen has just shown, trimmed: the next to be spoken.
  virtual void lyric(const std::string& /*text*/) {}
  // General MIDI playback only: the other channel messages with their data bytes as read,
  // and the system-exclusive events (`continuation`: an F7h event). The channel state has
  // taken a controller's value or a bend before; `effect` says what the controller changed.
  virtual void keyPressure(int /*channel*/, int /*note*/, int /*pressure*/) {}
  virtual void controlChange(int /*channel*/, int /*controller*/, int /*value*/,
                             ControlEffect /*effect*/) {}
  virtual void channelPressure(int /*channel*/, int /*pressure*/) {}
  virtual void pitchBend(int /*channel*/, int /*low*/, int /*high*/) {}
  virtual void systemExclusive(bool /*continuation*/, std::string_view /*bytes*/) {}
  // Lets the current event's delta time pass: by default waited out in real time.
  virtual void passDelta(float deltaTicks);
  // Ends a render: true when this device rendered the song into a file, now finished.
  // `playedToEnd`: the song was read to its end (not stopped).
  virtual bool finishRender(bool /*playedToEnd*/) { return false; }
  // The song is open and about to be played (its bytes, as played).
  virtual void prepareRender(const std::string& /*song*/) {}
  // A run that ends without finishing its render leaves no scratch file behind.
  virtual void discardFiles() {}
  // The seconds of sound rendered into a file so far; none for a live device.
  virtual std::optional<double> renderedSeconds() const { return std::nullopt; }
  // The most seconds of sound the file rendered into can hold; none for a live device or a
  // file without a limit.
  virtual std::optional<SoundCapacity> renderCapacity() const { return std::nullopt; }
  // Space has paused playback: what sounds falls silent. Playback goes on with the next
  // event, so nothing is taken up again on resuming.
  virtual void pause() {}
  // Whether the device can render the song into a named file (-o).
  virtual bool canRenderToFile() const { return false; }
  // The file this run renders into, for the user; empty for none.
  virtual std::string renderedFileName() const;
  // The file the device renders into when none was named with -o (the wave file's OUT.WAV).
  virtual const OutputFile* ownOutput() const { return nullptr; }
  virtual void silenceOnEscape() {}
  virtual void silenceAtEnd() {}
  // The song jumps back to its loop start: every note sounding ends, as all notes off on each
  // channel ends it.
  virtual void endAllNotes();
  // A song's loop starts here: what a pass back to it must find again of the sound's making
  // (a synthesizer's voices and noise) is kept, and put back at each jump.
  virtual void markLoopStart() {}
  virtual void returnToLoopStart() {}
  // Whether nothing sounds and nothing will until the next event: a live player then stops
  // feeding the audio output, which plays silence of its own.
  virtual bool soundsNothing() const { return false; }
  // Lets the seconds of a wait pass: on the device's own audio clock where it has one, else
  // on the clock; a capture to a file passes them at once.
  virtual void passSeconds(double seconds);

 protected:
  Pacing pacing_;
};

}  // namespace kelvoran
