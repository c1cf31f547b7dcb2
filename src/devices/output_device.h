// The output device of a run: one object, chosen once at start-up from the configured output
// mode. The shell and the event dispatcher call it at fixed points of a run, in this order;
// each device does its part there and nothing elsewhere asks which device it is.
//
//   call             when                                        devices that act
//   startUp          right after the configuration is read       FM, MPU-401, PC speaker
//   prepareFiles     after the command line                      wave file, silent unpaced
//   waitsInRealTime  the loader, whether to time the delay loop  all (live ones: true)
//   initialise       the loader, after the track history         FM (the chip's FM mode)
//   noteOn           after the PCM voices took the note          all (the channel level)
//   noteOff          before the PCM voices let it go             FM, MPU-401
//   programChange    before the channel's instrument changes     MPU-401
//   controlChange,   General MIDI playback only (-g): after the  MPU-401
//   pitchBend, ...   channel's controller state took the value
//   passDelta        after each delta time is read               all but silent unpaced
//   endOfTrack       at an end-of-track event                    all (the chip's key-off)
//   finishRender     at both ends, before the screen is cleared  wave file
//   pause            Space, in a run that waits in real time     FM, MPU-401, PC speaker
//   silenceOnEscape  after the one-second pause of Escape        FM, MPU-401
//   silenceAtEnd     at the end of the file                      MPU-401
//
// renderedSeconds, canRenderToFile and renderedFileName describe a render into a file: the
// wave file always, the FM chip, the PC speaker and the MPU-401 when captured to one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "midi/channel_controls.h"

namespace kelvoran {

struct Player;

class OutputDevice {
 public:
  explicit OutputDevice(Player& player) : player_(player) {}
  virtual ~OutputDevice() = default;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  virtual void startUp() {}
  virtual void prepareFiles() {}
  // Whether waits pass in real time, so that the counting loop must be timed.
  virtual bool waitsInRealTime() const { return true; }
  virtual void initialise() {}
  // A note-on of velocity 1-127 (the dispatcher gives velocity 0 to noteOff). By default the
  // channel's level is set, as it is in every mode.
  virtual void noteOn(int channel, int note, int velocity);
  // A note-off, or a note-on of velocity 0 (`asNoteOn`), which goes out as it was read.
  virtual void noteOff(int /*channel*/, int /*note*/, int /*velocity*/, bool /*asNoteOn*/) {}
  virtual void programChange(int /*channel*/, int /*program*/) {}
  // General MIDI playback only: the other channel messages with their data bytes as read,
  // and the system-exclusive events (`continuation`: an F7h event). The channel's controls
  // have taken the controller's value or the bend before; `effect` says what changed.
  virtual void keyPressure(int /*channel*/, int /*note*/, int /*pressure*/) {}
  virtual void controlChange(int /*channel*/, int /*controller*/, int /*value*/,
                             ControlEffect /*effect*/) {}
  virtual void channelPressure(int /*channel*/, int /*pressure*/) {}
  virtual void pitchBend(int /*channel*/, int /*low*/, int /*high*/) {}
  virtual void systemExclusive(bool /*continuation*/, std::string_view /*bytes*/) {}
  // Lets the current event's delta time pass: by default waited out in real time.
  virtual void passDelta(float deltaTicks);
  virtual void endOfTrack();
  // Ends a render: true when this device rendered the song into a file, now finished.
  virtual bool finishRender() { return false; }
  // The seconds of sound rendered into a file so far; none for a live device.
  virtual std::optional<double> renderedSeconds() const { return std::nullopt; }
  // Space has paused playback: what sounds falls silent. Playback goes on with the next
  // event, so nothing is taken up again on resuming.
  virtual void pause() {}
  // Whether the device can render the song into a named file (-o).
  virtual bool canRenderToFile() const { return false; }
  // The file this run renders into, for the user; empty for none or one named elsewhere.
  virtual std::string renderedFileName() const;
  virtual void silenceOnEscape() {}
  virtual void silenceAtEnd() {}
  // Lets the seconds of a wait pass: on the device's own audio clock where it has one, else
  // on the clock; a capture to a file passes them at once.
  virtual void passSeconds(double seconds);

 protected:
  Player& player_;
};

// One maker per device, each in the source of its device.
std::unique_ptr<OutputDevice> makeSilentDevice(Player& player);         // events keep time
std::unique_ptr<OutputDevice> makeSilentUnpacedDevice(Player& player);  // nothing waits
std::unique_ptr<OutputDevice> makeFmDevice(Player& player);
std::unique_ptr<OutputDevice> makeMpu401Device(Player& player);
std::unique_ptr<OutputDevice> makePcSpeakerDevice(Player& player);
std::unique_ptr<OutputDevice> makeWaveFileDevice(Player& player);

}  // namespace kelvoran
