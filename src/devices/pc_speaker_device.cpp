#include "devices/pc_speaker_device.h"

#include <utility>

#include "devices/pc_speaker.h"
#include "midi/channel_state.h"
#include "platform/services.h"

namespace kelvoran {

PcSpeakerDevice::PcSpeakerDevice(Pacing pacing, AudioOutput& audio, ToneGenerator* ownSpeaker,
                                 const ChannelState& channels)
    : AudioDevice(std::move(pacing), audio), synthesised_(stream_, *pacing_.services.clock),
      tones_(ownSpeaker != nullptr ? *ownSpeaker : synthesised_), channels_(channels) {}

bool PcSpeakerDevice::noteOn(int channel, int note, int /*velocity*/) {
  // A bend (General MIDI playback) bends the tones that start after it.
  const double bend = bendFactor(channels_.controls(channel));
  speakerNoteOn(tones_, pacing_.timing, channels_.voiceCount(), foldedNoteFrequency(note) * bend,
                channel);
  return true;
}

}  // namespace kelvoran
