#include "devices/pc_speaker_device.h"

#include "devices/pc_speaker.h"
#include "midi/channel_state.h"

namespace kelvoran {

bool PcSpeakerDevice::noteOn(int channel, int note, int /*velocity*/) {
  speakerNoteOn(tones_, pacing_.timing, channels_.voiceCount(), foldedNoteFrequency(note),
                channel);
  return true;
}

}  // namespace kelvoran
