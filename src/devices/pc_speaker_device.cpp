#include "devices/pc_speaker_device.h"

#include "devices/pc_speaker.h"
#include "midi/channel_state.h"

namespace kelvoran {

bool PcSpeakerDevice::noteOn(int channel, int note, int /*velocity*/) {
  // A bend (General MIDI playback) bends the tones that start after it.
  const double bend = bendFactor(channels_.controls(channel));
  speakerNoteOn(tones_, pacing_.timing, channels_.voiceCount(), foldedNoteFrequency(note) * bend,
                channel);
  return true;
}

}  // namespace kelvoran
