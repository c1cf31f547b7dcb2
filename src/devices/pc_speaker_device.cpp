/*
 * Turns note-ons into speaker tones and counts the speaker's own time beside the song's. Note-ons
 * and deltas both feed time_, while the base class does the waiting.
 */
#include "devices/pc_speaker_device.h"

#include <utility>

#include "common/config.h"
#include "devices/pc_speaker.h"
#include "midi/channel_state.h"
#include "platform/services.h"

namespace kelvoran {

// services.clock must not be null even with ownSpeaker given, as synthesised_ is built either way.
PcSpeakerDevice::PcSpeakerDevice(Pacing pacing, AudioOutput& audio, ToneGenerator* ownSpeaker,
                                 const ChannelState& channels)
    : AudioDevice(std::move(pacing), audio), synthesised_(stream_, *pacing_.services.clock),
      tones_(ownSpeaker != nullptr ? *ownSpeaker : synthesised_), channels_(channels) {}

bool PcSpeakerDevice::noteOn(int channel, int note, int /*velocity*/) {
  // A bend (General MIDI playback) bends the tones that start after it.
  const double bend = bendFactor(channels_.controls(channel));
  const int sounding = channels_.voiceCount();
  // Unbent note 96 folds to 72, so about 523 Hz is requested. A pitch of 36 Hz or less gives no
  // tone and adds none to time_.
  if (speakerNoteOn(tones_, pacing_.timing, sounding, foldedNoteFrequency(note) * bend, channel)) {
    time_.tone(channel == drumChannelIndex, sounding);
  }
  return true;
}

void PcSpeakerDevice::passDelta(float deltaTicks) {
  const Timing& timing = pacing_.timing;
  time_.delta(deltaSeconds(timing.tempoBpm, timing.division, deltaTicks), deltaTicks);
  AudioDevice::passDelta(deltaTicks);
}

}  // namespace kelvoran
